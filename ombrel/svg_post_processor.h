#pragma once
// The post-pass over a finished SVG document: every element is copied into a fresh
// document, and on the way lengths, number lists, path data and transforms are scaled
// by one factor (the writers write world units; the web editor reads 1/63.5 of them).
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class XmlCursor;
class SvgPostProcessor;

using SvgAttributeHandler = std::wstring (*)(const SvgPostProcessor& pass, const std::wstring& value);

// The handlers by "element|attribute" key ("*" for any element); built once, read-only.
class SvgAttributeHandlers {
public:
    static const SvgAttributeHandlers& Get();
    // The handler of element|attribute, else of *|attribute; null when neither.
    SvgAttributeHandler Find(std::wstring_view element, std::wstring_view attribute) const;
    SvgAttributeHandler Find(std::string_view element, std::string_view attribute) const;
    size_t Size() const { return m_map.size(); }

private:
    SvgAttributeHandlers();
    void Register(std::wstring_view element, std::wstring_view prefix, std::wstring_view attribute,
                  SvgAttributeHandler handler);
    std::unordered_map<std::string, SvgAttributeHandler> m_map;
};

class SvgPostProcessor {
public:
    static constexpr double kWorldToEditor = 1.0 / 63.5;

    SvgPostProcessor(double factor, bool wholeNumbers) : m_factor(factor), m_wholeNumbers(wholeNumbers) {}

    // Runs a whole pass over markup: the prolog stays, every attribute of the root
    // element and everything below it goes through its handler, "textLength" goes;
    // markup takes the result.
    static void Run(XmlCursor& markup, double factor = kWorldToEditor, bool wholeNumbers = false);
    double Factor() const { return m_factor; }

    // Handlers.
    static std::wstring KeepValue(const SvgPostProcessor& pass, const std::wstring& text);
    static std::wstring ScaleNumber(const SvgPostProcessor& pass, const std::wstring& text);
    static std::wstring ScaleRectRadius(const SvgPostProcessor& pass, const std::wstring& text);
    static std::wstring ScaleStrokeWidth(const SvgPostProcessor& pass, const std::wstring& text);
    static std::wstring ScaleNumberList(const SvgPostProcessor& pass, const std::wstring& text);
    static std::wstring ScaleViewBox(const SvgPostProcessor& pass, const std::wstring& text);
    static std::wstring ScalePathData(const SvgPostProcessor& pass, const std::wstring& text);
    static std::wstring ScaleTransform(const SvgPostProcessor& pass, const std::wstring& text);

    // Splitters: fields between single blanks (commas count as blanks); the
    // separator is "," when the text held a comma, else " ".
    static std::vector<std::wstring> SplitNumberList(const std::wstring& text, wchar_t& separator);
    static std::vector<std::wstring> SplitPathSegments(const std::wstring& text);

private:
    std::wstring ScalePathSegment(const std::wstring& segment) const;
    std::wstring ScaleTransformPart(const std::wstring& part) const;
    std::wstring ScaleValue(const std::wstring& text) const;

    void PassElement(void* node, unsigned depth) const;

    double m_factor;
    bool m_wholeNumbers;
};
