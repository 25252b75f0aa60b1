// The template refresh work item of the application object.
#include <gtest/gtest.h>

#include <atomic>

#include "shell/app_common.h"
#include "templates/template_database_manager.h"
#include "templates/template_work.h"

TEST(TemplateWorkStart, EveryApplicationHasTheRefreshWorkAndItsRunsAskTheSource)
{
    // A batch run's application: nothing starts the template library.
    CAppCommon app;
    CTemplateWorkItem* work = app.GetTemplateWork();
    ASSERT_NE(work, nullptr);

    std::atomic<int> asked{0};
    app.SetTemplateManagerSource([&] {
        ++asked;
        return std::shared_ptr<CTemplateDatabaseManager>();
    });
    ASSERT_TRUE(work->Submit());
    work->WaitForCallbacks(false);
    EXPECT_EQ(asked.load(), 1);

    // Without a source a run refreshes nothing and the source is not asked again.
    app.SetTemplateManagerSource({});
    ASSERT_TRUE(work->Submit());
    work->WaitForCallbacks(false);
    EXPECT_EQ(work->StartedRuns(), 2);
    EXPECT_EQ(asked.load(), 1);
}
