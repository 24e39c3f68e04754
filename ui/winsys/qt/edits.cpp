#include "ui/winsys/qt/edits.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QList>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>
#include <cstring>

#include "ui/winsys/qt/sjis.h"

namespace winsys::qt {
namespace {

bool IsLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

bool IsEnter(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// Escape while composing drops the composition, not the dialog.
void DiscardComposition(QWidget* field) {
    QGuiApplication::inputMethod()->reset();
    QInputMethodEvent discard;
    QCoreApplication::sendEvent(field, &discard);
}

// Text that a key press types, or "" when it is a command.
QString TypedText(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    const QString text = event->text();
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control) return {};
    }
    return text;
}

}  // namespace

Admission Admit(QStringView incoming, int room, bool multi_line) {
    Admission result;
    const QList<uint> code_points = incoming.toUcs4();
    for (qsizetype i = 0; i < code_points.size(); ++i) {
        char32_t c = code_points[i];
        int bytes;
        if (IsLineBreak(c)) {
            if (!multi_line) break;
            if (c == '\r' && i + 1 < code_points.size() && code_points[i + 1] == '\n') ++i;
            c = '\n';
            bytes = 2;
        } else {
            bytes = CharBytes(c);
            if (bytes == 0) {
                result.unencodable = true;
                continue;
            }
        }
        if (bytes > room) {
            // The text is cut here, so that what is kept reads as it came.
            result.too_long = true;
            break;
        }
        room -= bytes;
        result.text.append(QString::fromUcs4(&c, 1));
    }
    return result;
}

int ByteLength(QStringView text, bool multi_line) {
    QString copy = text.toString();
    if (multi_line) {
        for (QChar& c : copy) {
            if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
        }
        copy.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    }
    std::string bytes;
    FromUnicode(copy, &bytes);
    return static_cast<int>(bytes.size());
}

void ShowRefusal(QWidget* field, const Admission& admission) {
    if (!admission.unencodable && !admission.too_long) return;
    QApplication::beep();
    const QString text = admission.unencodable ? QString::fromUtf8("この文字は使えません")
                                               : QString::fromUtf8("これ以上入力できません");
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), text, field);
}

void CommitComposition(QWidget* field, const QString& preedit) {
    QGuiApplication::inputMethod()->commit();
    if (preedit.isEmpty()) return;
    // A platform input context commits through an input-method event, which
    // empties the field's preedit; without one the shown text is committed here.
    const bool still_open = [&] {
        if (auto* line = dynamic_cast<LineEdit*>(field)) return line->composing();
        if (auto* multi = dynamic_cast<MultiLineEdit*>(field)) return multi->composing();
        return false;
    }();
    if (!still_open) return;
    QInputMethodEvent commit;
    commit.setCommitString(preedit);
    QCoreApplication::sendEvent(field, &commit);
}

int CopyOut(const std::string& bytes, char* buffer, int n) {
    if (buffer == nullptr || n <= 0) return 0;
    const size_t count = SjisPrefix(bytes, static_cast<size_t>(n - 1));
    std::memcpy(buffer, bytes.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// ---------------------------------------------------------- LineEdit

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) { setValidator(new Limiter(this)); }

QValidator::State LineEdit::Check(QString& input, int& pos) {
    if (programmatic_) {
        accepted_ = input;
        return QValidator::Acceptable;
    }
    // What changed is what lies between the unchanged start and end.
    const QString& before = accepted_;
    const qsizetype common = std::min(before.size(), input.size());
    qsizetype prefix = 0;
    while (prefix < common && before[prefix] == input[prefix]) ++prefix;
    if (prefix > 0 && input[prefix - 1].isHighSurrogate()) --prefix;
    qsizetype suffix = 0;
    while (suffix < common - prefix && before[before.size() - 1 - suffix] == input[input.size() - 1 - suffix]) ++suffix;
    if (suffix > 0 && input[input.size() - suffix].isLowSurrogate()) --suffix;

    const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
    if (!inserted.isEmpty()) {
        const QString head = input.left(prefix);
        const QString tail = input.right(suffix);
        const int room = limit_ - ByteLength(head, false) - ByteLength(tail, false);
        const Admission admitted = Admit(inserted, room, false);
        if (admitted.text != inserted) {
            input = head + admitted.text + tail;
            pos = static_cast<int>(head.size() + admitted.text.size());
            ShowRefusal(this, admitted);
        }
    }
    accepted_ = input;
    return QValidator::Acceptable;
}

void LineEdit::SetWindowText(std::string_view text) {
    QString unicode = ToUnicode(text);
    programmatic_ = true;
    setText(unicode);
    programmatic_ = false;
    accepted_ = this->text();
}

int LineEdit::GetWindowText(char* buffer, int n) const {
    std::string bytes;
    FromUnicode(text(), &bytes);
    return CopyOut(bytes, buffer, n);
}

void LineEdit::LimitText(int bytes) { limit_ = bytes > 0 ? bytes : 0x7FFFFFFE; }

void LineEdit::SetFocus() { setFocus(Qt::OtherFocusReason); }

void LineEdit::keyPressEvent(QKeyEvent* event) {
    if (composing() && (IsEnter(event) || event->key() == Qt::Key_Escape)) {
        if (IsEnter(event)) {
            CommitComposition(this, preedit_);
        } else {
            DiscardComposition(this);
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void LineEdit::inputMethodEvent(QInputMethodEvent* event) {
    preedit_ = event->preeditString();
    QLineEdit::inputMethodEvent(event);
}

// ------------------------------------------------------- MultiLineEdit

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

void MultiLineEdit::SetWindowText(std::string_view text) {
    QString unicode = ToUnicode(text);
    unicode.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unicode.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(unicode);
}

int MultiLineEdit::GetWindowText(char* buffer, int n) const {
    QString text = toPlainText();
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    std::string bytes;
    FromUnicode(text, &bytes);
    return CopyOut(bytes, buffer, n);
}

void MultiLineEdit::LimitText(int bytes) { limit_ = bytes > 0 ? bytes : 0x7FFFFFFE; }

void MultiLineEdit::SetFocus() { setFocus(Qt::OtherFocusReason); }

int MultiLineEdit::Room() const {
    return limit_ - ByteLength(toPlainText(), true) + ByteLength(textCursor().selectedText(), true);
}

void MultiLineEdit::InsertChecked(const QString& text) {
    const Admission admitted = Admit(text, Room(), true);
    if (!admitted.text.isEmpty()) {
        QTextCursor cursor = textCursor();
        cursor.insertText(admitted.text);
        setTextCursor(cursor);
        ensureCursorVisible();
    }
    ShowRefusal(this, admitted);
}

void MultiLineEdit::keyPressEvent(QKeyEvent* event) {
    if (composing() && event->key() == Qt::Key_Escape) {
        DiscardComposition(this);
        event->accept();
        return;
    }
    if (IsEnter(event)) {
        if (composing()) {
            CommitComposition(this, preedit_);
            event->accept();
        } else if (event->modifiers() & Qt::ControlModifier) {
            // Ctrl+Enter starts a new line; plain Enter belongs to the dialog.
            InsertChecked(QStringLiteral("\n"));
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    const QString typed = TypedText(event);
    if (!typed.isEmpty()) {
        InsertChecked(typed);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MultiLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    preedit_ = event->preeditString();
    if (event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    const Admission admitted = Admit(event->commitString(), Room(), true);
    QInputMethodEvent checked(event->preeditString(), event->attributes());
    checked.setCommitString(admitted.text, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&checked);
    ShowRefusal(this, admitted);
}

bool MultiLineEdit::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void MultiLineEdit::insertFromMimeData(const QMimeData* source) {
    if (source->hasText()) InsertChecked(source->text());
}

}  // namespace winsys::qt
