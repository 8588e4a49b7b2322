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

// Return selects the whole of a spin box's text. A command that takes the
// text leaves the caret and the selection where the user had them instead, so
// that the next key goes on with the value rather than replacing it.
void pressReturnKeepingCaret(QAbstractSpinBox *spinBox)
{
    auto *edit = spinBox->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    if (!edit) {
        pressReturn(spinBox);
        return;
    }
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int start = edit->selectionStart();
    const int length = edit->selectionLength();
    pressReturn(spinBox);
    if (edit->text() != text)
        return;
    if (length == 0)
        edit->setCursorPosition(cursor);
    else if (cursor == start)
        edit->setSelection(start + length, -length);
    else
        edit->setSelection(start, length);
}

} // namespace

bool takeFieldText(QWidget *field)
{
    if (auto *comments = qobject_cast<QPlainTextEditPlus *>(field)) {
        comments->finishEditing();
        return true;
    }
    if (auto *spinBox = qobject_cast<QAbstractSpinBox *>(field)) {
        const bool taken = spinBox->hasAcceptableInput();
        pressReturnKeepingCaret(spinBox);
        return taken;
    }
    if (auto *lineEdit = qobject_cast<QLineEdit *>(field)) {
        const bool taken = takesText(lineEdit);
        pressReturn(lineEdit);
        return taken;
    }
    return true;
}
