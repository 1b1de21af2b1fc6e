// The Duplicate Files page scanning many small files, for bench/duplicate-page.
//
//   korvane-duplicate-page-bench FOLDER
//       scans FOLDER for text files through the real page, with the window's progress
//       panel fed from the page's progress callback, as in the program, and a 5 ms timer
//       on the GUI loop. Prints the longest gap between two ticks during the scan, how
//       many progress records reached the GUI, and whether the panel ended on the last
//       file. The "Scan Complete" box is answered as soon as it shows. Then it ticks the
//       copies with "Select Duplicates" and scrolls to the end of the cards five times,
//       timing each.
//   korvane-duplicate-page-bench --make FOLDER COUNT
//       fills FOLDER with COUNT small text files in folders of 1,000, one in ten a copy
//       of another, for the scan above.
//
// The program's data folder is a fresh temporary one; the look is the program's own.
#include "app/container.h"
#include "app/resource_files.h"
#include "domain/entities/duplicate_group.h"
#include "presentation/components/right_sidebar.h"
#include "presentation/components/scan_source_selector.h"
#include "presentation/pages/duplicate_files_page.h"
#include "stall_meter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace korvane {
namespace {

int make_corpus(const QString& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString sub = QStringLiteral("%1/d%2").arg(folder).arg(i / 1000, 3, 10, QLatin1Char('0'));
        if (i % 1000 == 0 && !QDir().mkpath(sub))
            return 1;
        // Every tenth file repeats the content of the one before it; the rest differ in
        // size as well as in content, as most files on a disk do.
        const int content_of = i % 10 == 9 ? i - 1 : i;
        QFile file(QStringLiteral("%1/f%2.txt").arg(sub).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray content = QByteArray::number(content_of);
        content.append(QByteArray(64 + content_of % 4000, ' '));
        file.write(content);
    }
    return 0;
}

QAbstractButton* button_with_text(QWidget* parent, const QString& text)
{
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    return nullptr;
}

int scan(const QString& folder)
{
    QTemporaryDir data;
    AppContainer container(data.path());
    RightSidebar panel;
    long long records = 0;
    ProgressRecord last;
    DuplicateFilesPage page(container, [&](const ProgressRecord& record) {
        panel.update_progress(record);
        last = record;
        ++records;
    });
    page.resize(1100, 800);
    panel.resize(300, 800);
    page.show();
    panel.show();

    for (DuplicateFileCategory category : all_duplicate_file_categories())
        page.category_box(category)->setChecked(category == DuplicateFileCategory::TXT);
    ScanSourceSelector* sources = page.source_selector();
    sources->scope_box()->setCurrentIndex(sources->scope_box()->findData(QStringLiteral("folders")));
    sources->set_folder_chooser([folder](QWidget*, const QString&) { return folder; });
    QAbstractButton* add = button_with_text(sources->folders_group(), QStringLiteral("Add Folder"));
    if (add == nullptr) {
        std::fprintf(stderr, "no Add Folder button\n");
        return 1;
    }
    add->click();

    qint64 scan_ms = -1;
    QString box_text;
    bench::StallMeter meter;
    QElapsedTimer since_start;
    meter.on_each_tick([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && scan_ms < 0) {
            scan_ms = since_start.elapsed();
            box_text = box->text();
            box->accept();
        }
        if (scan_ms >= 0 && !page.is_busy())
            QApplication::quit();
    });
    meter.start();
    since_start.start();
    page.scan_button()->click();
    QApplication::exec();
    meter.stop();

    const int files = static_cast<int>(last.value("total", 0));
    const bool panel_at_end = last.value("current", -1) == files && files > 0
                              && panel.value(QStringLiteral("index")) == QStringLiteral("%1 / %1").arg(files)
                              && panel.overall_bar()->value() == panel.overall_bar()->maximum();
    const int cards_after_scan = static_cast<int>(page.card_titles().size());

    // What the user does next: tick every copy, then scroll to the end of the list a few
    // times, each of which draws another block of cards.
    QElapsedTimer clock;
    clock.start();
    page.select_duplicates_button()->click();
    const qint64 select_ms = clock.elapsed();
    auto* scroll = page.findChild<QScrollArea*>();
    qint64 longest_scroll_ms = 0;
    for (int i = 0; i < 5 && scroll != nullptr; ++i) {
        QApplication::processEvents();
        clock.restart();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
        longest_scroll_ms = std::max(longest_scroll_ms, clock.elapsed());
    }
    std::printf("files %d\nscan_ms %lld\nlongest_gap_ms %lld\nlongest_gap_at_ms %lld\nrecords_shown %lld\n"
                "panel_ends_on_last_file %s\nbox %s\ncards_after_scan %d\nselect_duplicates_ms %lld\n"
                "cards_after_5_scrolls %d\nlongest_scroll_to_end_ms %lld\n",
                files, scan_ms, meter.longest_gap_ms(), meter.longest_gap_at_ms(), records, panel_at_end ? "yes" : "no",
                qPrintable(box_text), cards_after_scan, select_ms, static_cast<int>(page.card_titles().size()),
                longest_scroll_ms);
    return panel_at_end ? 0 : 1;
}

} // namespace
} // namespace korvane

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 4 && args.at(1) == QStringLiteral("--make"))
        return korvane::make_corpus(args.at(2), args.at(3).toInt());
    if (args.size() == 2) {
        // The program's own look: the style sheet is much of what a widget costs to make.
        QApplication::setStyle(QStringLiteral("Fusion"));
        app.setStyleSheet(korvane::load_style_sheet());
        return korvane::scan(args.at(1));
    }
    std::fprintf(stderr, "usage: korvane-duplicate-page-bench FOLDER | --make FOLDER COUNT\n");
    return 2;
}
