#include "presentation/components/confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

ConfirmDialog::ConfirmDialog(const QString& title, const QString& message, const QString& confirm_label,
                             const QString& cancel_label, bool danger, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(16);

    auto* title_label = new QLabel(title, this);
    title_label->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title_label);

    auto* message_label = new QLabel(message, this);
    message_label->setObjectName(QStringLiteral("dialogMessage"));
    // Questions name files and titles from outside: never read as markup.
    message_label->setTextFormat(Qt::PlainText);
    message_label->setWordWrap(true);
    layout->addWidget(message_label);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch();

    auto* cancel_button = new QPushButton(cancel_label, this);
    cancel_button->setObjectName(QStringLiteral("ghostButton"));
    actions->addWidget(cancel_button);

    auto* confirm_button = new QPushButton(confirm_label, this);
    confirm_button->setObjectName(danger ? QStringLiteral("dangerButton") : QStringLiteral("primaryButton"));
    // Being the default also gives it the first focus, although the cancel button comes
    // first in the focus chain; a user who tabs to Cancel still gets Cancel from Enter.
    confirm_button->setDefault(true);
    actions->addWidget(confirm_button);

    layout->addLayout(actions);

    connect(cancel_button, &QPushButton::clicked, this, &ConfirmDialog::reject);
    connect(confirm_button, &QPushButton::clicked, this, &ConfirmDialog::confirm);
}

bool ConfirmDialog::ask(QWidget* parent, const QString& title, const QString& message, const QString& confirm_label,
                        bool danger)
{
    ConfirmDialog dialog(title, message, confirm_label, QStringLiteral("Cancel"), danger, parent);
    // Accepted alone is not enough: only the confirm button sets the flag, so no other
    // path that might accept the dialog can count as a yes.
    return dialog.exec() == QDialog::Accepted && dialog.confirmed();
}

void ConfirmDialog::confirm()
{
    _confirmed = true;
    accept();
}

} // namespace korvane
