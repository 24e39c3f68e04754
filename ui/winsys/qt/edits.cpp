#include "ui/winsys/qt/edits.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTextCursor>
#include <cstring>

#include "text/sjis.h"
#include "ui/winsys/qt/announce.h"
#include "ui/winsys/qt/sjis.h"

namespace winsys::qt {
namespace {

// The property that keeps a control's standing tip while a notice is shown.
constexpr char kStandingTip[] = "pelumo_standing_tip";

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

bool JoinsPrevious(QStringView text) {
    const QByteArray utf8 = text.left(2).toUtf8();
    return cp932::joins_previous(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// The character before `position` may take a combining mark that follows
// it: a plain character (not half of a surrogate pair, not the stand-in
// for a damaged byte).
bool TakesMark(QStringView text, qsizetype position) {
    if (position <= 0 || position > text.size()) return false;
    const QChar c = text[position - 1];
    return !c.isSurrogate() && c != QChar::ReplacementCharacter;
}

// A message shown under a field, in the look of a tool tip, until the
// field's next edit. It is a window of its own, so that it may cover the
// controls below the field; it follows the dialog and goes with it.
class Notice final : public QLabel {
public:
    explicit Notice(QWidget* field) : QLabel(field, Qt::ToolTip | Qt::BypassGraphicsProxyWidget), field_(field) {
        setObjectName(QStringLiteral("pelumo_notice"));
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setPalette(QApplication::palette("QToolTip"));
        setAutoFillBackground(true);
        setMargin(3);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setTextFormat(Qt::PlainText);
        field->window()->installEventFilter(this);
    }

    void Show(const QString& text) {
        setText(text);
        adjustSize();
        Place();
        show();
    }

    static Notice* Of(const QWidget* field) { return field->findChild<Notice*>(QStringLiteral("pelumo_notice"), Qt::FindDirectChildrenOnly); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_->window()) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                    if (isVisible()) Place();
                    break;
                case QEvent::Hide:
                case QEvent::Close:
                    hide();
                    break;
                default:
                    break;
            }
        }
        return QLabel::eventFilter(watched, event);
    }

private:
    void Place() { move(field_->mapToGlobal(QPoint(0, field_->height()))); }

    QWidget* field_;
};

}  // namespace

Admission Admit(QStringView incoming, int room, bool multi_line) {
    Admission result;
    result.encoded = Encode(incoming, multi_line ? cp932::Field::Body : cp932::Field::Line,
                            room > 0 ? static_cast<size_t>(room) : 0);
    result.text = ToUnicode(result.encoded.bytes);
    if (multi_line) result.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return result;
}

int ByteLength(QStringView text, bool multi_line) {
    return static_cast<int>(Encode(text, multi_line ? cp932::Field::Body : cp932::Field::Line).bytes.size());
}

void ShowNotice(QWidget* field, const Admission& admission) {
    const std::string message = cp932::message(admission.encoded);
    if (message.empty()) return;
    if (!admission.encoded.refused.empty() || admission.encoded.cut) QApplication::beep();
    Notice* notice = Notice::Of(field);
    if (notice == nullptr) notice = new Notice(field);
    const QString text = QString::fromStdString(message);
    notice->Show(text);
    field->setToolTip(text);
    // The notice is a tool tip, which screen readers leave unsaid.
    Announce(field, text);
}

void ClearNotice(QWidget* field) {
    if (Notice* notice = Notice::Of(field)) {
        notice->hide();
        notice->clear();
    }
    field->setToolTip(field->property(kStandingTip).toString());
}

void SetStandingTip(QWidget* control, const QString& tip) {
    control->setProperty(kStandingTip, tip);
    if (NoticeText(control).isEmpty()) control->setToolTip(tip);
}

QString NoticeText(const QWidget* field) {
    const Notice* notice = Notice::Of(field);
    return notice != nullptr && notice->isVisible() ? notice->text() : QString();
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
    const size_t count = sjis::fit(bytes, static_cast<size_t>(n - 1));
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
    if (input == accepted_) return QValidator::Acceptable;
    ClearNotice(this);
    // What changed is what lies between the unchanged start and end.
    const QString& before = accepted_;
    const qsizetype common = std::min(before.size(), input.size());
    qsizetype prefix = 0;
    while (prefix < common && before[prefix] == input[prefix]) ++prefix;
    if (prefix > 0 && input[prefix - 1].isHighSurrogate()) --prefix;
    qsizetype suffix = 0;
    while (suffix < common - prefix && before[before.size() - 1 - suffix] == input[input.size() - 1 - suffix]) ++suffix;
    if (suffix > 0 && input[input.size() - suffix].isLowSurrogate()) --suffix;

    const QString tail = input.right(suffix);
    auto admit = [&](qsizetype from) {
        const int room = state_.limit() - ByteLength(input.left(from), false) - ByteLength(tail, false);
        return Admit(QStringView(input).mid(from, input.size() - from - suffix), room, false);
    };
    if (prefix + suffix < input.size()) {
        Admission admitted = admit(prefix);
        // A combining mark is normalized together with the character it
        // follows, unless nothing of the two could be stored then.
        if (JoinsPrevious(QStringView(input).mid(prefix)) && TakesMark(input, prefix)) {
            Admission joined = admit(prefix - 1);
            if (!joined.encoded.bytes.empty()) {
                --prefix;
                admitted = std::move(joined);
            }
        }
        const QString head = input.left(prefix);
        const QStringView inserted = QStringView(input).mid(prefix, input.size() - prefix - suffix);
        if (admitted.text != inserted) {
            input = head + admitted.text + tail;
            pos = static_cast<int>(head.size() + admitted.text.size());
        }
        ShowNotice(this, admitted);
    }
    accepted_ = input;
    return QValidator::Acceptable;
}

void LineEdit::SetWindowText(std::string_view text) {
    ClearNotice(this);
    programmatic_ = true;
    setText(ToUnicode(text));
    programmatic_ = false;
    accepted_ = this->text();
    state_.Set(text, accepted_);
}

int LineEdit::GetWindowText(char* buffer, int n) const {
    return state_.Get(text(), cp932::Field::Line, buffer, n);
}

void LineEdit::LimitText(int bytes) { state_.Limit(bytes); }

void LineEdit::SetFocus() { setFocus(Qt::OtherFocusReason); }

void LineEdit::keyPressEvent(QKeyEvent* event) {
    if (composing() && (IsEnter(event) || event->key() == Qt::Key_Escape)) {
        if (IsEnter(event)) {
            CommitComposition(this, state_.preedit());
        } else {
            DiscardComposition(this);
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void LineEdit::inputMethodEvent(QInputMethodEvent* event) {
    state_.Compose(event->preeditString());
    QLineEdit::inputMethodEvent(event);
}

// ------------------------------------------------------- EditState

int EditState::Get(const QString& text, cp932::Field field, char* buffer, int n) const {
    if (text == set_text_) return CopyOut(set_bytes_, buffer, n);
    return CopyOut(Encode(text, field).bytes, buffer, n);
}

// ------------------------------------------------------- MultiLineEdit

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // Any other change of the text (a deletion, an undo) is an edit too. A
    // drop reports its insertion only once its edit block closes, so the
    // text as this field left it tells its own insertions apart.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!inserting_ && toPlainText() != inserted_) ClearNotice(this);
    });
}

void MultiLineEdit::SetWindowText(std::string_view text) {
    QString unicode = ToUnicode(text);
    unicode.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unicode.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(unicode);
    ClearNotice(this);
    state_.Set(text, toPlainText());
}

int MultiLineEdit::GetWindowText(char* buffer, int n) const {
    return state_.Get(toPlainText(), cp932::Field::Body, buffer, n);
}

void MultiLineEdit::LimitText(int bytes) { state_.Limit(bytes); }

void MultiLineEdit::SetFocus() { setFocus(Qt::OtherFocusReason); }

int MultiLineEdit::Room(const QTextCursor& cursor) const {
    return state_.limit() - ByteLength(toPlainText(), true) + ByteLength(cursor.selectedText(), true);
}

void MultiLineEdit::InsertChecked(const QString& text) {
    ClearNotice(this);
    QTextCursor cursor = textCursor();
    Admission admitted = Admit(text, Room(cursor), true);
    // A combining mark is normalized together with the character it
    // follows, unless nothing of the two could be stored then.
    if (!cursor.hasSelection() && JoinsPrevious(text) && TakesMark(toPlainText(), cursor.position())) {
        QTextCursor joined_cursor = cursor;
        joined_cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        Admission joined = Admit(joined_cursor.selectedText() + text, Room(joined_cursor), true);
        if (!joined.encoded.bytes.empty()) {
            cursor = joined_cursor;
            admitted = std::move(joined);
        }
    }
    if (!admitted.text.isEmpty()) {
        inserting_ = true;
        cursor.insertText(admitted.text);
        inserting_ = false;
        setTextCursor(cursor);
        ensureCursorVisible();
    }
    inserted_ = toPlainText();
    ShowNotice(this, admitted);
}

void MultiLineEdit::keyPressEvent(QKeyEvent* event) {
    if (composing() && event->key() == Qt::Key_Escape) {
        DiscardComposition(this);
        event->accept();
        return;
    }
    if (IsEnter(event)) {
        if (composing()) {
            CommitComposition(this, state_.preedit());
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
    state_.Compose(event->preeditString());
    if (event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    ClearNotice(this);
    const QString commit = event->commitString();
    int start = event->replacementStart();
    int length = event->replacementLength();
    const QTextCursor cursor = textCursor();
    Admission admitted = Admit(commit, Room(cursor), true);
    // A combining mark is normalized together with the character it
    // follows, unless nothing of the two could be stored then.
    if (start == 0 && length == 0 && !cursor.hasSelection() && JoinsPrevious(commit) &&
        TakesMark(toPlainText(), cursor.position())) {
        QTextCursor joined_cursor = cursor;
        joined_cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        Admission joined = Admit(joined_cursor.selectedText() + commit, Room(joined_cursor), true);
        if (!joined.encoded.bytes.empty()) {
            admitted = std::move(joined);
            start = -1;
            length = 1;
        }
    }
    QInputMethodEvent checked(event->preeditString(), event->attributes());
    checked.setCommitString(admitted.text, start, length);
    inserting_ = true;
    QPlainTextEdit::inputMethodEvent(&checked);
    inserting_ = false;
    inserted_ = toPlainText();
    ShowNotice(this, admitted);
}

bool MultiLineEdit::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void MultiLineEdit::insertFromMimeData(const QMimeData* source) {
    if (source->hasText()) InsertChecked(source->text());
}

}  // namespace winsys::qt
