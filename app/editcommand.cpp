#include "editcommand.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// A spin box or an editable combo box edits its text in a line edit of its
// own, which does not hold the focus itself.
QLineEdit *lineEditOf(QWidget *focus)
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(focus))
        return lineEdit;
    if (auto *comboBox = qobject_cast<QComboBox *>(focus))
        return comboBox->lineEdit();
    if (qobject_cast<QAbstractSpinBox *>(focus))
        return focus->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// QTextEdit and QPlainTextEdit share these members but no base that has
// them, and neither has a del().
template <class Editor>
void editText(Editor *editor, EditCommand command)
{
    if (command == EditCommand::Delete)
        editor->textCursor().removeSelectedText();
    else if (command == EditCommand::Cut)
        editor->cut();
    else if (command == EditCommand::Copy)
        editor->copy();
    else if (command == EditCommand::Paste)
        editor->paste();
    else
        editor->selectAll();
}

} // namespace

bool editInTextField(QWidget *focus, EditCommand command)
{
    if (QLineEdit *lineEdit = lineEditOf(focus)) {
        carryOut(lineEdit, command);
        return true;
    }
    if (auto *textEdit = qobject_cast<QTextEdit *>(focus)) {
        editText(textEdit, command);
        return true;
    }
    if (auto *plainTextEdit = qobject_cast<QPlainTextEdit *>(focus)) {
        editText(plainTextEdit, command);
        return true;
    }
    return false;
}
