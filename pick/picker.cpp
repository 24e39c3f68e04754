#include "pick/picker.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <QTimer>

#include <atomic>
#include <future>
#include <numeric>
#include <string>

#include "pick/match.h"
#include "text/cp932.h"

namespace pick {
namespace {

QString Unicode(const std::string& stored) {
    const std::string utf8 = cp932::decode(stored);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// What a list row shows of a body: each line break as a visible mark, so
// that the row stays one line.
QString OneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QStringLiteral(" \u21B5 "));
    text.replace(QLatin1Char('\n'), QStringLiteral(" \u21B5 "));
    return text;
}

constexpr int kColumns = 3;

}  // namespace

// The rows of the list: the words in the order the filter gives. Texts are
// turned into Unicode only for the rows that are painted. Their matching
// forms are made on a thread of their own once the window is up, while the
// person starts typing; the first filter waits for what is left of that.
class WordsModel : public QAbstractTableModel {
public:
    explicit WordsModel(Words words) : words_(std::move(words)) {
        for (const std::string& name : words_.categories) names_.push_back(Unicode(name));
        order_.resize(words_.words.size());
        std::iota(order_.begin(), order_.end(), 0u);
    }
    ~WordsModel() override {
        stop_ = true;
        if (folding_.valid()) folding_.wait();
    }

    // Starts making the matching forms; the words are not changed while
    // the thread reads them, and only the thread writes the forms until
    // Fold has waited for it.
    void StartFolding() {
        if (folding_.valid() || folded_done_) return;
        folding_ = std::async(std::launch::async, [this] { FoldAll(); });
    }

    const Words& words() const { return words_; }
    uint32_t WordAt(int row) const { return order_[static_cast<size_t>(row)]; }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(order_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumns; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(order_.size())) return {};
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
        const Word& word = words_.words[order_[static_cast<size_t>(index.row())]];
        switch (index.column()) {
            case 0: return word.category < names_.size() ? names_[word.category] : QString();
            case 1: return Unicode(word.title);
            default: {
                const QString body = Unicode(word.body);
                return role == Qt::DisplayRole ? OneLine(body) : body;
            }
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
            case 0: return QStringLiteral("分類");
            case 1: return QStringLiteral("タイトル");
            default: return QStringLiteral("本文");
        }
    }

    void SetFilter(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        const std::string_view filter(utf8.constData(), static_cast<size_t>(utf8.size()));
        beginResetModel();
        if (terms_of(filter).empty()) {
            order_.resize(words_.words.size());
            std::iota(order_.begin(), order_.end(), 0u);
        } else {
            Fold();
            order_ = filter_words(filter, folded_categories_, folded_);
        }
        endResetModel();
    }

private:
    void Fold() {
        if (folded_done_) return;
        if (folding_.valid()) folding_.get();
        else FoldAll();
        folded_done_ = true;
    }

    void FoldAll() {
        folded_categories_.clear();
        for (const std::string& name : words_.categories) folded_categories_.push_back(fold(cp932::decode(name)));
        folded_.clear();
        folded_.reserve(words_.words.size());
        for (const Word& word : words_.words) {
            if (stop_) return;
            folded_.push_back({word.category, fold(cp932::decode(word.title)), fold(cp932::decode(word.body))});
        }
    }

    Words words_;
    std::vector<QString> names_;
    std::vector<uint32_t> order_;
    std::vector<std::string> folded_categories_;
    std::vector<FoldedWord> folded_;
    std::future<void> folding_;
    std::atomic<bool> stop_{false};
    bool folded_done_ = false;
};

Picker::Picker(Words words, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      model_(std::make_unique<WordsModel>(std::move(words))) {
    setWindowTitle(QStringLiteral("PELUMO 単語の選択"));
    setObjectName(QStringLiteral("pelumo-pick"));

    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(QStringLiteral("絞り込み（タイトル・本文・分類）"));
    filter_->setAccessibleName(QStringLiteral("絞り込み"));
    filter_->setClearButtonEnabled(false);
    filter_->installEventFilter(this);

    list_ = new QTreeView(this);
    list_->setModel(model_.get());
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideRight);
    // The keyboard stays in the filter field; the field passes on the keys
    // that move in the list.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setAccessibleName(QStringLiteral("単語"));
    list_->header()->setStretchLastSection(true);
    list_->header()->setSectionsMovable(false);
    list_->setColumnWidth(0, 110);
    list_->setColumnWidth(1, 170);
    connect(list_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        list_->setCurrentIndex(index);
        ChooseCurrent();
    });

    hint_ = new QLabel(this);
    hint_text_ = QStringLiteral("Enter: 貼り付け　Esc: 閉じる");
    hint_->setText(hint_text_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(filter_);
    layout->addWidget(list_, 1);
    layout->addWidget(hint_);

    connect(filter_, &QLineEdit::textChanged, this, &Picker::Filter);
    if (model_->rowCount({}) > 0) list_->setCurrentIndex(model_->index(0, 0));
    else hint_->setText(QStringLiteral("単語がありません。PELUMO で単語を登録してください。"));
    // A fixed size: a tiling compositor then floats the window instead of
    // giving it a tile.
    setFixedSize(640, 360);
    filter_->setFocus();
    // Once the event loop runs, that is once the window has been shown.
    QTimer::singleShot(0, this, [this] { model_->StartFolding(); });
}

Picker::~Picker() = default;

int Picker::RowCount() const { return model_->rowCount({}); }
uint32_t Picker::WordAt(int row) const { return model_->WordAt(row); }
int Picker::CurrentRow() const {
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void Picker::Say(const QString& text) { hint_->setText(text); }

void Picker::SetHint(const QString& text) {
    hint_text_ = text;
    if (model_->rowCount({}) > 0) hint_->setText(hint_text_);
}

QString Picker::TextOf(uint32_t index) const {
    QString text = Unicode(model_->words().words[index].body);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

void Picker::Filter(const QString& text) {
    model_->SetFilter(text);
    if (model_->rowCount({}) > 0) {
        list_->setCurrentIndex(model_->index(0, 0));
        hint_->setText(hint_text_);
    } else if (!model_->words().words.empty()) {
        hint_->setText(QStringLiteral("一致する単語がありません。"));
    }
    list_->scrollToTop();
}

void Picker::ChooseCurrent() {
    if (ended_) return;
    const int row = CurrentRow();
    if (row < 0) return;
    // An empty body would paste nothing and leave the clipboard empty.
    if (model_->words().words[model_->WordAt(row)].body.empty()) {
        Say(QStringLiteral("この単語の本文は空です。"));
        return;
    }
    ended_ = true;
    emit Chosen(model_->WordAt(row));
}

bool Picker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // The list moves its current row as if it had the focus.
                QCoreApplication::sendEvent(list_, event);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                ChooseCurrent();
                return true;
            case Qt::Key_Escape:
                if (!ended_) {
                    ended_ = true;
                    emit Cancelled();
                }
                return true;
            default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Picker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !ended_) {
        ended_ = true;
        emit Cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Picker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            was_active_ = true;
        } else if (was_active_ && !ended_) {
            // Another window took the focus: the person went elsewhere.
            ended_ = true;
            emit Cancelled();
        }
    }
    QWidget::changeEvent(event);
}

}  // namespace pick
