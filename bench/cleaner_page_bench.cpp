// The System Cleaner page cleaning a large cache, for bench/cleaner.
//
//   korvane-cleaner-page-bench
//       builds the real page over the cleaner targets of the environment (the script
//       points HOME, XDG_CACHE_HOME, XDG_DATA_HOME and TMPDIR into a scratch home first),
//       ticks only the thumbnail cache, clicks "Clean Now", answers "Confirm" with Yes and
//       the report with OK, with the window's progress panel fed from the page's progress
//       callback and a 5 ms timer on the GUI loop. Prints the longest gap between two
//       ticks, how many progress records reached the panel and the clean's length.
//   korvane-cleaner-page-bench --make FOLDER COUNT
//       fills FOLDER with COUNT small files in folders of 1,000, as a thumbnail cache is.
#include "app/container.h"
#include "presentation/components/right_sidebar.h"
#include "presentation/pages/system_cleaner_page.h"
#include "stall_meter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace korvane {
namespace {

int make_corpus(const QString& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString sub = QStringLiteral("%1/d%2").arg(folder).arg(i / 1000, 3, 10, QLatin1Char('0'));
        if (i % 1000 == 0 && !QDir().mkpath(sub))
            return 1;
        QFile file(QStringLiteral("%1/%2.png").arg(sub).arg(i, 8, 16, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QByteArray(100 + i % 900, 'p'));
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

int clean()
{
    QTemporaryDir data(QDir::homePath() + QStringLiteral("/data-XXXXXX"));
    AppContainer container(data.path());
    RightSidebar panel;
    long long records = 0;
    SystemCleanerPage page(container, [&](const ProgressRecord& record) {
        panel.update_progress(record);
        ++records;
    });
    page.resize(900, 600);
    panel.resize(300, 600);
    page.show();
    panel.show();
    for (int index = 0; index < page.targets().size(); ++index)
        page.target_boxes().at(index)->setChecked(page.targets().at(index).key == QLatin1String("thumbnail"));

    QElapsedTimer since_start;
    qint64 clean_ms = -1;
    QString report;
    bench::StallMeter meter;
    meter.on_each_tick([&] {
        // The confirmation is part of the user's wait, not of the clean.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->windowTitle() == QLatin1String("Confirm")) {
            button_with_text(box, QStringLiteral("Yes"))->click();
            since_start.start();
            meter.skip_current_gap();
            return;
        }
        if (box != nullptr && clean_ms < 0) {
            clean_ms = since_start.elapsed();
            report = box->text();
            box->accept();
        }
        if (clean_ms >= 0 && !page.is_running())
            QApplication::quit();
    });
    meter.start();
    QTimer::singleShot(0, &page, [&] { page.clean_button()->click(); });
    QApplication::exec();
    meter.stop();

    std::printf("clean_ms %lld\nlongest_gap_ms %lld\nrecords_shown %lld\nreport:\n%s\n", clean_ms,
                meter.longest_gap_ms(), records, qPrintable(report));
    return 0;
}

} // namespace
} // namespace korvane

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--make"))
        return korvane::make_corpus(arguments.at(2), arguments.at(3).toInt());
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: korvane-cleaner-page-bench [--make FOLDER COUNT]\n");
        return 2;
    }
    return korvane::clean();
}
