#pragma once

#include "app/container.h"
#include "application/organizer_test_tree.h"
#include "application/runtime/worker_registry.h"
#include "fixtures/event_loop.h"
#include "fixtures/modal_answer.h"
#include "presentation/components/destination_selector.h"
#include "presentation/components/folder_selector.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include <memory>

// Clicks and waits shared by the two organizer page tests.
namespace korvane::test {

inline QPushButton* button_in(const QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Lists a folder through the selector's own "Add Folder" button.
inline void add_folder(FolderSelector* selector, const QString& folder)
{
    selector->set_folder_chooser([folder](QWidget*, const QString&) { return folder; });
    QPushButton* add = button_in(selector, QStringLiteral("Add Folder"));
    ASSERT_NE(add, nullptr);
    add->click();
}

// Chooses the folder through the selector's own "Browse" button.
inline void browse_to(DestinationSelector* selector, const QString& folder)
{
    selector->set_folder_chooser([folder](QWidget*, const QString&) { return folder; });
    QPushButton* browse = button_in(selector, QStringLiteral("Browse"));
    ASSERT_NE(browse, nullptr);
    browse->click();
}

// Clicks a button that leads to a box, possibly only when a worker ends, and answers it
// with OK.
inline ModalSeen click_for_box(QPushButton* button)
{
    auto seen = answer_next_modal(press(QStringLiteral("OK")));
    button->click();
    EXPECT_TRUE(wait_until([&] { return seen->shown; })) << "no box after " << button->text().toStdString();
    return *seen;
}

inline bool workers_gone()
{
    const bool ended = wait_until([] { return WorkerRegistry::instance().running_count() == 0; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ended;
}

} // namespace korvane::test
