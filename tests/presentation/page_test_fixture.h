#pragma once

#include "app/container.h"
#include "domain/progress_record.h"
#include "fixtures/test_environment.h"
#include "presentation/organizer_page_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvane::test {

// A tool page over a container of its own, with every progress record it passes on
// kept in `records`. The page is made by make_page(), which a test may call again to
// see what a fresh page reads from the stored settings.
template <typename Page>
class PageTestFixture : public ::testing::Test {
protected:
    void SetUp() override { container = std::make_unique<AppContainer>(make_temp_dir(QStringLiteral("data"))); }

    void TearDown() override
    {
        // Workers outlive nothing they report to: let them end and be deleted first.
        EXPECT_TRUE(workers_gone());
        page.reset();
        container->close();
    }

    void make_page()
    {
        page = std::make_unique<Page>(*container, [this](const ProgressRecord& record) { records.push_back(record); });
    }

    std::unique_ptr<AppContainer> container;
    std::unique_ptr<Page> page;
    std::vector<ProgressRecord> records;
};

// An organizer page with an empty source and destination folder.
template <typename Page>
class OrganizerPageTestFixture : public PageTestFixture<Page> {
protected:
    void SetUp() override
    {
        PageTestFixture<Page>::SetUp();
        source = make_temp_dir(QStringLiteral("src"));
        destination = make_temp_dir(QStringLiteral("dst"));
        this->make_page();
    }

    void TearDown() override
    {
        if (this->page->running_worker() != nullptr) {
            // A test that stopped early leaves a held run, whose end still shows its box.
            answer_next_modal(press(QStringLiteral("OK")));
            this->page->running_worker()->resume();
            this->page->running_worker()->cancel();
        }
        PageTestFixture<Page>::TearDown();
    }

    QString source;
    QString destination;
};

} // namespace korvane::test
