#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace korvane {

// A page with a title header. Pages add their content to content_layout() below it;
// pages that show live data override refresh(), which navigation calls.
class BasePage : public QWidget {
    Q_OBJECT

public:
    BasePage(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QVBoxLayout* content_layout() const { return _content_layout; }

    // Whether navigation should call refresh() when the page is shown.
    virtual bool has_refresh() const { return false; }
    virtual void refresh() {}

private:
    QVBoxLayout* _content_layout;
};

} // namespace korvane
