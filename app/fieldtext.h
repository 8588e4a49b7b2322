#ifndef FIELDTEXT_H
#define FIELDTEXT_H

class QWidget;

// Takes the text being typed in a field into the document, as Return takes
// it: a line edit or a spin box is given Return itself, so that its own
// validation and fix-up, and the binding that writes its value, decide what
// the document gets; the Comments box ends its editing (Return there starts a
// new line). Returns false when the field refuses its text: it then shows its
// refusal as it does for Return (a list field flashes and shows its committed
// text again, a spin box shows the value it keeps), and the command that asked
// stops. A spin box keeps its caret and selection, where Return would select
// all of its text. Any other widget, and none, holds no typed text.
bool takeFieldText(QWidget *field);

#endif // FIELDTEXT_H
