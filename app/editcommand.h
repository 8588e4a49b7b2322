#ifndef EDITCOMMAND_H
#define EDITCOMMAND_H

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

// Carries the command out in `focus` when it is a text field: a line edit, a
// text or plain-text editor, or a spin box or editable combo box, which edit
// their text in a line edit of their own. Returns false, having done nothing,
// for any other widget and for none.
bool editInTextField(QWidget *focus, EditCommand command);

#endif // EDITCOMMAND_H
