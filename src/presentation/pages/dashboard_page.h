#pragma once

#include "presentation/pages/base_page.h"

#include <QHash>

class QLabel;

namespace korvane {

class AppContainer;

// The first page: a greeting, three figures about the work done, and what the tools do.
class DashboardPage final : public BasePage {
    Q_OBJECT

public:
    explicit DashboardPage(AppContainer& container, QWidget* parent = nullptr);

    bool has_refresh() const override { return true; }
    void refresh() override;

    // The value shown on a card, by its key ("tasks", "history", "saved").
    QString card_value(const QString& key) const;

private:
    AppContainer& _container;
    QHash<QString, QLabel*> _values;
};

} // namespace korvane
