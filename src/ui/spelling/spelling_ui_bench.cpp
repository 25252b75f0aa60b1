// The spelling windows against the spell manager alone, on the installed en_US
// dictionary (run under a display, e.g. tools/with-xvfb):
// - a re-check of the 40 visible lines of a 10,000-line edit, beside the same words
//   through CSpellMgr::CheckWord;
// - the spelling dialog's walk over 100 KB (each sentence found by scanning the text
//   from its start), beside one CheckWord pass over the same words.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

#include <wx/frame.h>

#include "platform/win32/unicode.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_util.h"
#include "ui/base/bench_toolkit.h"
#include "tests/support/temp_dir.h"
#include "ui/spelling/core/spell_check_session.h"
#include "ui/spelling/core/spell_walk.h"
#include "ui/spelling/spell_edit.h"

namespace {

// Words and engine are loaded once and shared by the benchmarks below. Callers test `ok` before
// asking for text, because Prose takes a remainder by words.size() and needs at least one word.
struct SpellUiBenchCorpus {
    TempDir dir{"spelling_ui_bench"};
    CSpellMgr mgr;
    std::vector<std::string> words;
    bool ok = false;

    SpellUiBenchCorpus()
    {
        std::ifstream dic("/usr/share/hunspell/en_US.dic");
        std::string line;
        // A .dic file opens with its word count, so the first line is read and dropped.
        std::getline(dic, line);
        while (std::getline(dic, line)) {
            // Cuts the affix flags: "walk/SDG" becomes "walk". Without a slash, find gives npos
            // and substr keeps the whole line.
            line = line.substr(0, line.find('/'));
            // Words with a full stop are left out so that the only full stops in the prose are the
            // ones Prose adds.
            if (line.size() > 1 && line.find_first_of("'.") == std::string::npos)
                words.push_back(line);
        }
        std::filesystem::create_directories(dir / "install/dic");
        mgr.InitEngine(dir.File("install"), dir.File("data"), dir.File("user"), L"en-US");
        ok = !words.empty() && mgr.m_mainDictionary.IsLoaded();
    }
    // Prose of `lines` lines (about 60 characters each, sentences ending with a full
    // stop), one word in `mangleEvery` misspelt.
    std::wstring Prose(size_t lines, size_t maxChars, size_t mangleEvery)
    {
        // The fixed seed and plain remainders give the same text on each run over the same
        // dictionary, so timings can be compared.
        std::mt19937 rng(20261215);
        std::string out, current;
        size_t count = 0, n = 0;
        // Whichever limit is reached first ends the text. Only finished lines count towards `out`,
        // so it may pass maxChars by part of a line, and the unfinished last line is dropped. The
        // text thus ends with a newline.
        while (n < lines && out.size() < maxChars) {
            std::string w = words[rng() % words.size()];
            if (++count % mangleEvery == 0)
                w = "zq" + w;
            if (rng() % 9 == 0)
                w += ".";
            // The 1 stands for the joining space: 54 characters held plus a 5-letter word make 60
            // and stay on the line, while 55 plus 5 make 61 and start a new one.
            if (current.size() + w.size() + 1 > 60) {
                out += current + "\n";
                current.clear();
                ++n;
            }
            current += (current.empty() ? "" : " ") + w;
        }
        return Unicode::FromUtf8(out);
    }
};

SpellUiBenchCorpus& SpellUiCorpus()
{
    static SpellUiBenchCorpus c;
    return c;
}

bool SpellUiToolkit()
{
    return ui::bench::StartToolkit("bench_spelling_ui");
}

void SpellUiPump()
{
    ui::bench::Pump(50);
}

// A 10,000-line edit scrolled to its middle, 40 lines high.
struct SpellUiEdit {
    wxFrame* frame = nullptr;
    ui::CSpellEditCtrl* edit = nullptr;
    std::wstring text;
    SpellUiEdit()
    {
        SpellUiBenchCorpus& c = SpellUiCorpus();
        // The character limit is out of reach here: 10,000 lines of about 61 characters come to
        // some 610,000, well below 1u << 30, so the line count decides.
        text = c.Prose(10000, 1u << 30, 15);
        ui::CSpellEditCtrl::SetSpellMgr(&c.mgr);
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(700, 900));
        edit = new ui::CSpellEditCtrl(frame, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(680, 10), wxTE_MULTILINE);
        // ChangeValue sets the text without sending a text-changed event, which SetValue would do.
        edit->ChangeValue(wxString(text));
        frame->Show();
        SpellUiPump();
        // The height can only be worked out once the control exists and its font is known, hence
        // the placeholder height of 10 above.
        const int lineHeight = edit->GetCharHeight() + 1;
        edit->SetSize(680, lineHeight * 40);
        edit->ShowPosition(edit->XYToPosition(0, 5000));
        SpellUiPump();
    }
};

SpellUiEdit& SpellUiView()
{
    // Creates a window on first use, so SpellUiToolkit must have succeeded before. Both edit
    // benchmarks then share the same scroll position.
    static SpellUiEdit view;
    return view;
}

void BM_SpellEditRecheck40Lines(benchmark::State& state)
{
    if (!SpellUiCorpus().ok || !SpellUiToolkit()) {
        state.SkipWithError("no display or no en_US dictionary");
        return;
    }
    SpellUiEdit& view = SpellUiView();
    for (auto _ : state) {
        view.edit->Recheck();
        benchmark::DoNotOptimize(view.edit->ErrorRanges().size());
    }
    // The count after the last re-check, not a sum over the iterations.
    state.counters["underlined"] = double(view.edit->ErrorRanges().size());
}
BENCHMARK(BM_SpellEditRecheck40Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same 40 lines' words, checked with nothing drawn or measured.
void BM_CheckWordOf40Lines(benchmark::State& state)
{
    SpellUiBenchCorpus& c = SpellUiCorpus();
    if (!c.ok || !SpellUiToolkit()) {
        state.SkipWithError("no display or no en_US dictionary");
        return;
    }
    SpellUiEdit& view = SpellUiView();
    long col = 0, firstLine = 0;
    view.edit->HitTest(wxPoint(2, 2), &col, &firstLine);
    std::vector<std::wstring> words;
    size_t lineStart = 0;
    // Lines before the first visible one are walked only to find their offsets in the flat string.
    // This needs firstLine + 40 to stay within the text's lines, since each step expects to find a
    // newline.
    for (long line = 0; line < firstLine + 40; ++line) {
        const size_t nl = view.text.find(L'\n', lineStart);
        if (line >= firstLine)
            for (auto& w : SpellWalk::LineWords(view.text, int(lineStart), -1, false))
                words.push_back(w.word);
        lineStart = nl + 1;
    }
    for (auto _ : state) {
        int wrong = 0;
        for (const auto& w : words) {
            std::vector<std::wstring> list;
            bool replaced = false;
            wrong += !c.mgr.CheckWord(SpellUtil::TrimToWord(w), list, false, replaced);
        }
        benchmark::DoNotOptimize(wrong);
    }
    state.counters["words"] = double(words.size());
}
BENCHMARK(BM_CheckWordOf40Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A text box held in memory, so the session can run without a window. The selection runs from s up
// to but not including e: with s = 4 and e = 7, ReplaceSel swaps three characters. It leaves s and
// e as they were.
class SpellBenchBox : public ISpellTextBox {
public:
    std::wstring text;
    int s = 0, e = 0;
    std::wstring GetText() const override { return text; }
    void GetSel(int& a, int& b) const override { a = s; b = e; }
    void SetSel(int a, int b) override { s = a; e = b; }
    void ReplaceSel(const std::wstring& t) override { text.replace(size_t(s), size_t(e - s), t); }
    void SetText(const std::wstring& t) override { text = t; }
};

std::wstring& SpellWalkText()
{
    // Here the size limit of 102,400 decides and the line limit is out of reach.
    static std::wstring t = SpellUiCorpus().Prose(1u << 30, 100 * 1024, 400);
    return t;
}

void BM_DialogWalk100KB(benchmark::State& state)
{
    SpellUiBenchCorpus& c = SpellUiCorpus();
    if (!c.ok) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    int stops = 0;
    for (auto _ : state) {
        // Fresh boxes give each walk the same starting text, whatever the session writes to them.
        // They are declared before the session, which is given access to both, and so outlive it.
        SpellBenchBox source, box;
        source.text = SpellWalkText();
        CSpellCheckSession session(c.mgr, &source, box, {});
        // Reset for each walk, so the counter reports the stops of one walk.
        stops = 0;
        for (bool shown = session.Start(); shown && !session.Result(); session.Skip())
            ++stops;
    }
    state.counters["stops"] = stops;
}
BENCHMARK(BM_DialogWalk100KB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckWordPass100KB(benchmark::State& state)
{
    SpellUiBenchCorpus& c = SpellUiCorpus();
    if (!c.ok) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    const std::wstring& text = SpellWalkText();
    for (auto _ : state) {
        int wrong = 0;
        std::wstring word;
        // Runs one step past the last character so that a word ending the text is checked too: for
        // "ab cd", i = 2 sends "ab" and i = 5 sends "cd". The size test comes first and keeps
        // text[i] from being read there.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || SpellWalk::IsWordBreak(text[i])) {
                // Two breaks in a row leave no word between them.
                if (!word.empty()) {
                    std::vector<std::wstring> list;
                    bool replaced = false;
                    wrong += !c.mgr.CheckWord(SpellUtil::TrimToWord(word), list, false, replaced);
                    word.clear();
                }
            } else {
                word += text[i];
            }
        }
        benchmark::DoNotOptimize(wrong);
    }
}
BENCHMARK(BM_CheckWordPass100KB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
