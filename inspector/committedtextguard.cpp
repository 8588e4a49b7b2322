/*
 * Keeps a committed copy of a line edit's text and puts it back when an edit ends on text the
 * validator rejects. Text set by the program and finished edits update the copy through the
 * field's signals. An event filter on the field handles the rest: focus loss, Enter and Return run
 * the acceptability check, and Escape restores the copy directly.
 */
#include "committedtextguard.h"

#include "flashingvalidator.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

// Because the validator is the guard's parent, the guard is deleted along with the validator.
CommittedTextGuard::CommittedTextGuard(QLineEdit *lineEdit, FlashingValidator *validator)
    : QObject(validator)
    , m_lineEdit(lineEdit)
    , m_validator(validator)
    , m_committed(lineEdit->text())
{
    connect(lineEdit, &QLineEdit::textChanged, this, &CommittedTextGuard::onTextChanged);
    // A finished edit becomes the committed text, so a later focus loss on the same text returns
    // early in endEditing.
    connect(lineEdit, &QLineEdit::editingFinished, this, [this] { m_committed = m_lineEdit->text(); });
    lineEdit->installEventFilter(this);
}

// Text set by the program clears the field's modified flag; typing sets it.
void CommittedTextGuard::onTextChanged(const QString &text)
{
    if (!m_lineEdit->isModified())
        m_committed = text;
}

bool CommittedTextGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_lineEdit)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && reason != Qt::MenuBarFocusReason)
            endEditing();
        break;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // ShortcutOverride for Enter or Return passes unclaimed, and only the real key press
            // ends editing, so the check runs once per key.
            if (event->type() == QEvent::KeyPress)
                endEditing();
        } else if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier
                   && m_lineEdit->text() != m_committed) {
            // Claimed before any window-wide Escape shortcut, so that the
            // key reaches the field.
            if (event->type() == QEvent::KeyPress)
                restore();
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CommittedTextGuard::endEditing()
{
    const QString text = m_lineEdit->text();
    // Unchanged text is never judged, so a committed value the validator would now reject stays in
    // the field.
    if (text == m_committed || isAcceptable(text))
        return;
    QString fixed = text;
    // fixup works on a local copy and the field keeps what the user typed; the copy only answers
    // whether a repaired form would pass.
    m_validator->fixup(fixed);
    if (isAcceptable(fixed))
        return;
    restore();
    m_validator->flash();
}

bool CommittedTextGuard::isAcceptable(QString text) const
{
    // validate takes the text and a cursor position by reference, so the cursor is placed at the
    // end, and the by-value parameter keeps the caller's string untouched.
    int pos = int(text.size());
    return m_validator->validate(text, pos) == QValidator::Acceptable;
}

void CommittedTextGuard::restore()
{
    m_lineEdit->setText(m_committed);
}
