"""Rows of the browser and rasterizer start-up: a batch run whose editor resource database
is missing says so once in its log, shows no window, and ends as a run whose rasterizer
never came up."""
import os


def missing_resource_db(d, keep):
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[CEFSettings]\nEditorResourceDB=no_such_resources.db\n")


def database_failure_logged_once(path, ctx):
    line = "Failed to open the resource database:Failed to open Web editor resource database"
    found = ctx["log"]().count(line)
    if found != 1:
        print("FAIL: the log holds %r %d times" % (line, found))
    return found == 1


def rows(cases):
    row = cases.row
    return [
        row("createpdf_missing_resource_db", ["createpdf", "{d}/case.vqs", "{d}/out.pdf"], 166,
            setup=missing_resource_db, chromium=False,
            outputs=[("log", database_failure_logged_once), ("log:Rasterizer Initialization Error: ", "log"),
                     ("out.pdf", "absent"), ("case.vqs", "unchanged")]),
    ]
