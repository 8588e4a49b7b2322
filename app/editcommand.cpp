#include "editcommand.h"

#include "removableentries.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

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

// A spin box or an editable combo box edits its text in a line edit of its
// own, which does not hold the focus itself.
QLineEdit *textFieldLineEdit(QWidget *field)
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(field))
        return lineEdit;
    if (auto *comboBox = qobject_cast<QComboBox *>(field))
        return comboBox->lineEdit();
    if (qobject_cast<QAbstractSpinBox *>(field))
        return field->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

bool editInTextField(QWidget *focus, EditCommand command)
{
    // A spin box selects its number without prefix and suffix, as its own
    // Ctrl+A does.
    auto *spinBox = qobject_cast<QAbstractSpinBox *>(focus);
    if (spinBox && command == EditCommand::SelectAll) {
        spinBox->selectAll();
        return true;
    }
    if (QLineEdit *lineEdit = textFieldLineEdit(focus)) {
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

bool editInList(QWidget *focus, EditCommand command)
{
    auto *view = qobject_cast<QAbstractItemView *>(focus);
    auto *entries = dynamic_cast<RemovableEntries *>(focus);
    if (!view && !entries)
        return false;
    if (command == EditCommand::SelectAll && view)
        view->selectAll();
    else if (command == EditCommand::Delete && entries)
        entries->removeChosenEntries();
    return true;
}
