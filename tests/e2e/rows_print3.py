"""Rows of printed forms: what a form holds reaches the PDF the program writes."""


def rows(cases):
    return [
        # A rich-text narrative prints on its form's page (read back by pdftotext); the
        # case is not changed by printing it.
        cases.row("createpdf_rich_text", ["createpdf", "{d}/narrative.vqs", "{d}/narrative.pdf"], 0,
                  outputs=[("narrative.pdf", "pdf_words:1:The witness saw|the van."),
                           ("narrative.vqs", "unchanged")]),
    ]
