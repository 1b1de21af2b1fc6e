#pragma once

#include <QDialog>
#include <QString>

namespace korvane {

// A themed yes/no question for actions that cannot be undone. Only the confirm button
// counts as a yes: closing the window, Escape and the cancel button all leave the flag
// false. GUI thread only.
class ConfirmDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfirmDialog)

public:
    ConfirmDialog(const QString& title, const QString& message, const QString& confirm_label = QStringLiteral("Delete"),
                  const QString& cancel_label = QStringLiteral("Cancel"), bool danger = true,
                  QWidget* parent = nullptr);

    // Shows the dialog modally and returns true only when the confirm button accepted it.
    static bool ask(QWidget* parent, const QString& title, const QString& message,
                    const QString& confirm_label = QStringLiteral("Delete"), bool danger = true);

    bool confirmed() const { return _confirmed; }

private:
    void confirm();

    bool _confirmed = false;
};

} // namespace korvane
