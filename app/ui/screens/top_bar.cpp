#include "app/ui/screens/top_bar.h"

#include "app/core/async.h"
#include "app/core/json.h"
#include "app/core/settings.h"
#include "app/state/app_state.h"
#include "app/ui/links.h"
#include "app/ui/screens/top_bar_model.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/buttons.h"
#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/logo.h"
#include "app/ui/widgets/plain_text.h"
#include "app/ui/widgets/sheet.h"
#include "app/ui/widgets/status_pill.h"
#include "platform/desktop_links.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// A menu text shows "&" as a mnemonic marker unless doubled.
QString _menuText(QString text) {
    return oneLine(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TopBar::TopBar(AppState& app, StartAtLoginLink startAtLogin, QWidget* sheetHost, QWidget* parent)
    : QWidget(parent), app_(app), startAtLogin_(std::move(startAtLogin)), sheetHost_(sheetHost),
      pill_(new StatusPill(this)),
      menuButton_(new IconButton(symbols::moreVert, QColor(theme::inkSoft), QStringLiteral("Menu"), this)),
      menu_(new QMenu(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Logo(24, this), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(pill_, 0, Qt::AlignVCenter);
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);

    menu_->setAccessibleName(QStringLiteral("Menu"));
    QAction* web = menu_->addAction(QStringLiteral("Open my dashboard"));
    web->setData(QStringLiteral("web"));
    QAction* syncNow = menu_->addAction(QStringLiteral("Sync now"));
    syncNow->setData(QStringLiteral("sync"));
    startup_ = menu_->addAction(QString::fromStdString(platform::startAtLoginLabel()));
    startup_->setData(QStringLiteral("startup"));
    startup_->setCheckable(true);
    menu_->addSeparator();
    signOutAction_ = menu_->addAction(QStringLiteral("Sign out "));
    signOutAction_->setData(QStringLiteral("logout"));
    quitAction_ = menu_->addAction(QStringLiteral("Quit Orvalen"));
    quitAction_->setData(QStringLiteral("quit"));
    quitAction_->setVisible(false);
    QAction* version = menu_->addAction(QStringLiteral("Version ") + QLatin1String(settings::kVersion));
    version->setEnabled(false);
    version->setFont(theme::font(12));

    connect(web, &QAction::triggered, this,
            [] { openUrlDetached(settings::websiteUrl() + QStringLiteral("/app")); });
    connect(syncNow, &QAction::triggered, this, [this] { startDetached(app_.refresh(), "sync now"); });
    connect(startup_, &QAction::triggered, this, [this] {
        // The check mark always shows the system's answer, never the click.
        const bool on = startAtLogin_.enabled && startAtLogin_.enabled();
        startup_->setChecked(on);
        if (startAtLogin_.set)
            startAtLogin_.set(!on);
    });
    connect(signOutAction_, &QAction::triggered, this, &TopBar::_confirmSignOut);
    connect(quitAction_, &QAction::triggered, this, [this] {
        if (quit_)
            quit_();
    });
    // An assistive tool's press triggers the entry but leaves the menu open, holding the keyboard and
    // pointer; the menu's own keys and clicks close it first anyway.
    connect(menu_, &QMenu::triggered, menu_, &QMenu::close);
    connect(menu_, &QMenu::aboutToShow, this, &TopBar::_refreshMenu);
    connect(menuButton_, &QAbstractButton::clicked, this, &TopBar::_openMenu);
    sync();
}

void TopBar::sync() {
    const StatusChip chip = statusChip(app_);
    pill_->setState(chip.text, chip.colour, chip.tooltip);
}

void TopBar::offerQuit(std::function<bool()> shown, std::function<void()> quit) {
    quitShown_ = std::move(shown);
    quit_ = std::move(quit);
}

void TopBar::_refreshMenu() {
    startup_->setChecked(startAtLogin_.enabled && startAtLogin_.enabled());
    quitAction_->setVisible(quitShown_ && quitShown_());
    // A very long address is cut so the menu stays narrower than the window.
    const QString email =
        menu_->fontMetrics().elidedText(json::qtext(app_.user(), "email"), Qt::ElideMiddle, 260);
    signOutAction_->setText(_menuText(QStringLiteral("Sign out ") + email));
}

void TopBar::_openMenu() {
    _refreshMenu();
    const QSize size = menu_->sizeHint();
    QPoint at =
        menuButton_->mapToGlobal(QPoint(menuButton_->width() - size.width(), menuButton_->height() + 4));
    at.setX(std::max(at.x(), mapToGlobal(QPoint(0, 0)).x()));
    // Opened from the keyboard, the menu starts on its first entry, so the arrows and Return work at
    // once and a screen reader says where the keyboard is.
    QAction* first = focus_ring::keyboardLast() ? menu_->actions().value(0) : nullptr;
    menu_->popup(at);
    if (first)
        menu_->setActiveAction(first);
}

void TopBar::_confirmSignOut() {
    if (signOut_ || !isVisible())
        return;
    auto* sheet = new Sheet(sheetHost_, QStringLiteral("Sign out?"));
    auto* text = new QLabel(
        app_.tracking() ? QStringLiteral("Tracking stops on this computer. Your timer and clock-in on "
                                         "the server stay as they are.")
                        : QStringLiteral("You can sign in again any time."));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setFont(theme::font(13));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, QColor(theme::inkSoft));
    text->setPalette(pal);
    sheet->body()->addWidget(text);
    sheet->addButton(new TextButton(QStringLiteral("Cancel")), false);
    sheet->addButton(new FilledButton(QStringLiteral("Sign out")), true);
    // Tied to this bar: when the screen has gone, the answer does nothing.
    connect(sheet, &Sheet::answered, this, [this](bool yes) {
        if (yes)
            startDetached(app_.logout(), "sign out");
    });
    signOut_ = sheet;
    sheet->open();
}
