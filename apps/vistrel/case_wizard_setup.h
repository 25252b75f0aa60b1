#pragma once
// The case wizard in the program: what its windows need of the application, and the
// wizard a new, empty case window shows before it is used.
#include <memory>

#include "ui/caseservice/case_wizard.h"

class CDossekApp;
class CDossekDoc;
namespace ui {
class CFrameCommon;
}

class CaseWizardSetup {
public:
    explicit CaseWizardSetup(CDossekApp& app);
    ~CaseWizardSetup();
    CaseWizardSetup(const CaseWizardSetup&) = delete;
    CaseWizardSetup& operator=(const CaseWizardSetup&) = delete;

    enum class Outcome { NotShown, Cancelled, NewCase, Opened, Empty };
    // A new case without a file whose first scene is empty: runs the wizard and acts on
    // what its pages wrote (builds the case, or opens the chosen file as another case).
    // Only while a setup is installed.
    static Outcome OfferForNewCase(CDossekDoc& doc, wxWindow* parent);
    // What an OK of the wizard does with the result its pages wrote.
    static Outcome ApplyWizardResult(CDossekDoc& doc, const CaseWizardResult& result);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// The case manager (command 40020) over a frame's case: groups for scenes without one,
// the dialog, and on OK the scene list rebuilt in the chosen order; the case is
// recalculated after Cancel too.
void RunCaseManagerFor(CDossekApp& app, ui::CFrameCommon& frame);
