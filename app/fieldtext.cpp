#include "fieldtext.h"

#include "qplaintexteditplus.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace {

// Whether Return would take the line edit's text: acceptable as it stands,
// or once the validator has fixed it up, which is what QLineEdit asks.
bool takesText(const QLineEdit *edit)
{
    if (edit->hasAcceptableInput())
        return true;
    const QValidator *validator = edit->validator();
    if (!validator)
        return false;
    QString text = edit->text();
    validator->fixup(text);
    int position = int(text.size());
    return validator->validate(text, position) == QValidator::Acceptable;
}

void pressReturn(QWidget *field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &release);
}

} // namespace

bool takeFieldText(QWidget *field)
{
    if (auto *comments = qobject_cast<QPlainTextEditPlus *>(field)) {
        comments->finishEditing();
        return true;
    }
    bool taken = true;
    if (auto *spinBox = qobject_cast<QAbstractSpinBox *>(field))
        taken = spinBox->hasAcceptableInput();
    else if (auto *lineEdit = qobject_cast<QLineEdit *>(field))
        taken = takesText(lineEdit);
    else
        return true;
    pressReturn(field);
    return taken;
}
