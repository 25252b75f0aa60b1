#pragma once
// The request a print job hands the case workbook to build its print book: a separate
// workbook of prepared pages (diagram and form copies, row output pages, composed pages,
// overflow pages) that the job then prints. The job (src/print) fills the request; the
// workbook fills `book` on success.
#include <functional>
#include <memory>

class CDC;
class CDossekDoc;
class kDrawing;
class kWrkBk;

struct kPrintBookRequest {
    CDossekDoc* document = nullptr;  // the case being printed
    int lassoSceneId = 0;            // 0: the whole case
    int lassoShapeId = 0;            // the lasso shape marking the printed area
    CDC* printer = nullptr;          // the printer's device context; null: no printer
    std::function<void()> progress;  // called once per unit of work; may be empty
    std::unique_ptr<kWrkBk> book;    // receives the finished print book
};

// Makes an overflow page's rows ready for print once it is in the book (empty rows that
// print nothing are removed); the forms model installs it. Returns the previous one.
std::function<void(kDrawing& page)> SetPrintRowPreparation(std::function<void(kDrawing& page)> prepare);
