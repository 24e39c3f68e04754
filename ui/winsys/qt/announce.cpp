/*
 * Gives a window one empty child widget that holds the latest message and reports it to assistive
 * technology. Announce finds or creates that child, then lets it speak at once in an active
 * window, or has it keep the text until its filter on the window's events sees the window
 * activated. The accessibility factory presents the child as a notification named by its text, and
 * AnnouncedText reads the same text back.
 */
#include "ui/winsys/qt/announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QWidget>

namespace winsys::qt {
namespace {

const QString kObjectName = QStringLiteral("pelumo_announcer");

// An empty widget in the corner of a window that a screen reader sees as a
// notification whose name is the text said last. It takes no room, no
// clicks and no focus.
class Announcer final : public QWidget {
public:
    explicit Announcer(QWidget* window) : QWidget(window) {
        setObjectName(kObjectName);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
        // Qt leaves a child added to an already visible window hidden until it is shown.
        show();
        window->installEventFilter(this);
    }

    // The class has no Q_OBJECT, so findChild can only test for QWidget; the object name is what
    // makes the cast right, and no other direct child may carry it.
    static Announcer* Of(const QWidget* window) {
        return window->findChild<Announcer*>(kObjectName, Qt::FindDirectChildrenOnly);
    }

    const QString& Text() const { return text_; }

    void Say(const QString& text) {
        text_ = text;
        // Speaking also drops the waiting state, so the next activation does not repeat the text.
        pending_ = false;
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
        // A notification that appears is what a screen reader speaks.
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }

    void SayWhenActive(const QString& text) {
        text_ = text;
        pending_ = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::WindowActivate && pending_) Say(text_);
        return QWidget::eventFilter(watched, event);
    }

private:
    QString text_;
    bool pending_ = false;
};

class AnnouncerAccessible final : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(Announcer* announcer) : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<const Announcer*>(widget())->Text();
        return {};
    }
};

// Null leaves the object to Qt's other factories.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* announcer = dynamic_cast<Announcer*>(object)) return new AnnouncerAccessible(announcer);
    return nullptr;
}

}  // namespace

void Announce(QWidget* anywhere, const QString& text) {
    // Runs on the first call only, ahead of the first Announcer, so that Qt cannot already hold a
    // plain widget interface for it.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
    if (anywhere == nullptr || text.isEmpty() || !QAccessible::isActive()) return;
    QWidget* window = anywhere->window();
    if (!window->isVisible()) return;
    Announcer* announcer = Announcer::Of(window);
    if (announcer == nullptr) announcer = new Announcer(window);
    if (window->isActiveWindow()) {
        announcer->Say(text);
    } else {
        announcer->SayWhenActive(text);
    }
}

QString AnnouncedText(const QWidget* anywhere) {
    if (anywhere == nullptr) return {};
    const Announcer* announcer = Announcer::Of(anywhere->window());
    return announcer != nullptr ? announcer->Text() : QString();
}

}  // namespace winsys::qt
