/*
 * Runs an XSL stylesheet over an XML file and saves the result as UTF-8, turning a failure into a
 * logged message that is also handed back to the caller. TransformXml does the one-time library
 * set-up, parses both files from memory, compiles the stylesheet, binds it to a context with read
 * and write limits, applies it and fixes the encoding before saving. The same folder rule serves
 * both the parser's entity loader and the context's read check. The folder behind that rule is
 * process-wide state held under a mutex.
 */
#include "interchange/xml_transform.h"

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/k_result.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc_host.h"

namespace {

// Guards g_transformFolder, which a running transform reads while another thread may be setting
// it.
std::mutex g_transformFolderMutex;
std::wstring g_transformFolder;

std::wstring TransformReadFolder()
{
    // The lock is held across the call to the document host, and std::mutex is not recursive, so
    // GetFormsetsFolder must not call SetTransformReadFolder.
    std::lock_guard lock(g_transformFolderMutex);
    return g_transformFolder.empty() ? GetDossekDocHost().GetFormsetsFolder() : g_transformFolder;
}

// document() and xsl:include may read local files inside the allowed folder only.
int XsltReadFileCheck(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value)
{
    // In libxslt's convention 1 allows the read and 0 refuses it, so each doubtful case below
    // returns 0.
    if (!value)
        return 0;
    std::string path = value;
    if (path.rfind("file://", 0) == 0)
        path.erase(0, 7);
    if (path.find("://") != std::string::npos)
        return 0;
    // With neither an explicit folder nor a formsets folder there is nothing to measure against,
    // so the read is refused.
    const std::wstring folder = TransformReadFolder();
    if (folder.empty())
        return 0;
    std::error_code ec;
    // Canonical forms resolve symbolic links and ".." steps before the comparison. The weak
    // variant also accepts a path whose last parts do not exist yet.
    const std::filesystem::path base = std::filesystem::weakly_canonical(Unicode::ToUtf8(folder), ec);
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return 0;
    // With base /d/forms, the target /d/forms/a.xsl gives "a.xsl" and passes, while /d/secret.txt
    // gives "../secret.txt" and is refused for its first element. Comparing path elements also
    // keeps /d/forms2 out, which a plain text prefix test would let in.
    const auto rel = target.lexically_relative(base);
    return !rel.empty() && *rel.begin() != ".." ? 1 : 0;
}

xmlExternalEntityLoader g_defaultLoader = nullptr;

// Files the parser would fetch (DTDs, external entities, included stylesheets and
// document() sources) load only from inside the allowed folder; nothing from the network.
xmlParserInputPtr FolderOnlyEntities(const char* url, const char* id, xmlParserCtxtPtr context)
{
    // Applies the same folder test as the XSLT read check. The null arguments are harmless because
    // that function ignores its first two parameters.
    if (!url || !g_defaultLoader || !XsltReadFileCheck(nullptr, nullptr, url))
        return nullptr;
    return g_defaultLoader(url, id, context);
}

void InitialiseLibxslt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        exsltRegisterAll();
        // The loader in place before is saved first, since FolderOnlyEntities hands accepted paths
        // on to it. The replacement holds for the whole process, so other libxml2 parsing in the
        // program goes through the folder rule too.
        g_defaultLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(FolderOnlyEntities);
        // msxsl:node-set is the EXSLT function under the Microsoft namespace.
        xsltRegisterExtModuleFunction(BAD_CAST "node-set", BAD_CAST "urn:schemas-microsoft-com:xslt",
                                      xsltFunctionNodeSet);
    });
}

struct DocFree {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
struct StyleFree {
    void operator()(xsltStylesheetPtr s) const { xsltFreeStylesheet(s); }
};
struct PrefsFree {
    void operator()(xsltSecurityPrefsPtr p) const { xsltFreeSecurityPrefs(p); }
};
struct ContextFree {
    void operator()(xsltTransformContextPtr c) const { xsltFreeTransformContext(c); }
};

std::unique_ptr<xmlDoc, DocFree> ParseSafely(const std::wstring& path)
{
    // Read from memory: the entity loader never sees the file itself, and entities are
    // not substituted (no XML_PARSE_NOENT, no DTD loading).
    std::FILE* in = std::fopen(Unicode::ToUtf8(path).c_str(), "rb");
    // Null stands for each way of failing here: a file that does not open, one too large, or one
    // the parser rejects. Callers give a single "could not be parsed" reason for them.
    if (!in)
        return nullptr;
    std::string bytes;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, got);
    std::fclose(in);
    // xmlReadMemory takes the length as an int, so a larger buffer would be cut or turn negative
    // in the conversion.
    if (bytes.size() > size_t(INT32_MAX))
        return nullptr;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // The path is passed as the document's address so that relative references, such as an
    // xsl:include in the stylesheet, resolve against the file's own folder.
    const std::string url = Unicode::ToUtf8(path);
    return std::unique_ptr<xmlDoc, DocFree>(xmlReadMemory(bytes.data(), int(bytes.size()), url.c_str(), nullptr, options));
}

} // namespace

void SetTransformReadFolder(const std::wstring& folder)
{
    std::lock_guard lock(g_transformFolderMutex);
    g_transformFolder = folder;
}

bool TransformXml(const std::wstring& xmlPath, const std::wstring& outPath, const std::wstring& transformPath,
                  std::wstring& errorText)
{
    InitialiseLibxslt();
    // Builds the user's message from resource 6820 with the two paths and the reason, logs it, and
    // returns false so that callers can write "return fail(...)".
    auto fail = [&](const std::wstring& reason) {
        kResult r = KRESULT(0);
        r.AddMessageText(GlobalUtil::FormatPlaceholders(LoadResString(6820), {xmlPath, transformPath, reason}));
        r.Log(Log::ERR);
        errorText = r.GetMessageText();
        return false;
    };
    if (transformPath.empty())
        return fail(L"No transform");
    std::unique_ptr<xmlDoc, DocFree> source = ParseSafely(xmlPath);
    if (!source)
        return fail(L"The XML document could not be parsed");
    std::unique_ptr<xmlDoc, DocFree> styleDoc = ParseSafely(transformPath);
    if (!styleDoc)
        return fail(L"The transform could not be parsed");
    // Included stylesheets are fetched during this call, before a context with security
    // preferences exists, so FolderOnlyEntities is what limits them.
    std::unique_ptr<xsltStylesheet, StyleFree> style(xsltParseStylesheetDoc(styleDoc.get()));
    if (!style)
        return fail(L"The transform is not a valid stylesheet");
    styleDoc.release();  // owned by the stylesheet now
    // Declared before the context because the context keeps a bare pointer to these preferences.
    // Locals are destroyed in reverse order, so the context goes first, and it also goes before
    // the stylesheet and source it refers to.
    std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_READ_FILE, XsltReadFileCheck);
    std::unique_ptr<xsltTransformContext, ContextFree> context(xsltNewTransformContext(style.get(), source.get()));
    if (!context)
        return fail(L"No transform context");
    xsltSetCtxtSecurityPrefs(prefs.get(), context.get());
    xsltSetCtxtParseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    std::unique_ptr<xmlDoc, DocFree> result(
        xsltApplyStylesheetUser(style.get(), source.get(), nullptr, nullptr, nullptr, context.get()));
    // A run that stopped on an error can still hand back a partial document, so the context's
    // state is checked as well as the pointer.
    if (!result || context->state != XSLT_STATE_OK)
        return fail(L"The transform failed");
    // The result goes out as UTF-8 whatever the stylesheet's output asks for.
    if (style->encoding)
        xmlFree(style->encoding);
    // The stylesheet frees this string with xmlFree when it is destroyed, so it has to come from
    // libxml's allocator and not be a literal.
    style->encoding = xmlStrdup(BAD_CAST "UTF-8");
    xmlChar* bytes = nullptr;
    int size = 0;
    if (xsltSaveResultToString(&bytes, &size, result.get(), style.get()) != 0)
        return fail(L"The result could not be serialised");
    // An empty result leaves bytes null and size 0, which becomes an empty string here.
    std::string text(bytes ? reinterpret_cast<const char*>(bytes) : "", size_t(size));
    xmlFree(bytes);
    // UTF-8 without a byte-order mark, declared UTF-8.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    if (text.compare(0, 5, "<?xml") == 0) {
        if (const size_t end = text.find("?>"); end != std::string::npos)
            text.replace(0, end + 2, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }
    std::error_code ec;
    // The old output goes away once a complete new result is in memory, so a failed transform
    // leaves the earlier file in place. It must go before the open, because the "x" mode refuses
    // an existing file.
    std::filesystem::remove(std::filesystem::path(Unicode::ToUtf8(outPath)), ec);
    errno = 0;
    std::FILE* out = std::fopen(Unicode::ToUtf8(outPath).c_str(), "wxb");
    const bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The reason is saved before fclose can change errno. Buffered data may first fail to reach
    // the disk in fclose, so its error is taken when no earlier one was recorded.
    int cause = errno;
    const bool closed = out && std::fclose(out) == 0;
    if (!closed && cause == 0)
        cause = errno;
    if (!written || !closed) {
        kResult r = KRESULT(0);
        r.AddMessageText(GlobalUtil::FormatPlaceholders(LoadResString(5195), {outPath}));
        if (cause != 0)
            r.AddException(Unicode::FromUtf8(std::strerror(cause)));
        r.Log(Log::EXC);
        errorText = r.GetMessageText();
        return false;
    }
    return true;
}
