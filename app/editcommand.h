#ifndef EDITCOMMAND_H
#define EDITCOMMAND_H

class QLineEdit;
class QWidget;

// The commands of the Edit menu that a text field carries out as well as the
// canvas.
enum class EditCommand { Cut, Copy, Paste, Delete, SelectAll };

// Calls the member of `target` that carries the command out: cut(), copy(),
// paste(), del() or selectAll(), which a line edit and a document window
// both have.
template <class Target>
void carryOut(Target *target, EditCommand command)
{
    switch (command) {
    case EditCommand::Cut:
        target->cut();
        break;
    case EditCommand::Copy:
        target->copy();
        break;
    case EditCommand::Paste:
        target->paste();
        break;
    case EditCommand::Delete:
        target->del();
        break;
    case EditCommand::SelectAll:
        target->selectAll();
        break;
    }
}

// The line edit a field edits its text in: the field itself, or the line edit
// of a spin box or an editable combo box; null for any other widget.
QLineEdit *textFieldLineEdit(QWidget *field);

// Carries the command out in `focus` when it is a text field: a line edit, a
// text or plain-text editor, or a spin box or editable combo box, which edit
// their text in a line edit of their own. Returns false, having done nothing,
// for any other widget and for none.
bool editInTextField(QWidget *focus, EditCommand command);

// Carries the command out in `focus` when it is a list: an item view, or a
// list whose entries its Delete key removes (RemovableEntries), such as the
// strip of a node's edge-usage tiles. Select All selects every row of an item
// view; Delete removes what the list's Delete key removes; Cut, Copy and Paste
// do nothing, for a list has nothing to give the clipboard or to take from it,
// and the canvas is not what the user is at. Returns false, having done
// nothing, for any other widget and for none.
bool editInList(QWidget *focus, EditCommand command);

#endif // EDITCOMMAND_H
