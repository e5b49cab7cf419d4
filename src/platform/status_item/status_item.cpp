#include "platform/status_item/status_item.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformmenu.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>

namespace platform::status_item {

namespace {

// QtGui's own tray: the platform theme speaks the StatusNotifierItem protocol over D-Bus
// (QSystemTrayIcon would need QtWidgets for the same thing).
class QtStatusItem final : public StatusItem {
public:
    QtStatusItem(std::unique_ptr<QPlatformSystemTrayIcon> tray, std::function<void()> on_activate)
        : tray_(std::move(tray))
        , on_activate_(std::move(on_activate))
    {
        QObject::connect(tray_.get(), &QPlatformSystemTrayIcon::activated, tray_.get(),
            [this](QPlatformSystemTrayIcon::ActivationReason reason) {
                if (reason == QPlatformSystemTrayIcon::Trigger && on_activate_)
                    on_activate_();
            });
    }
    ~QtStatusItem() override
    {
        tray_->cleanup();
        tray_.reset();
        menu_.reset();
    }

    void set_menu(std::vector<MenuEntry> entries) override
    {
        std::unique_ptr<QPlatformMenu> menu(tray_->createMenu());
        if (!menu)
            return;
        std::vector<std::unique_ptr<QPlatformMenuItem>> items;
        for (auto& entry : entries) {
            std::unique_ptr<QPlatformMenuItem> item(menu->createMenuItem());
            if (!item)
                return;
            item->setTag(quintptr(items.size() + 1));
            if (entry.kind == MenuEntry::Kind::Separator) {
                item->setIsSeparator(true);
            } else {
                item->setText(QString::fromStdString(entry.label));
                item->setEnabled(entry.enabled);
                if (entry.on_choose)
                    QObject::connect(item.get(), &QPlatformMenuItem::activated, item.get(),
                        [choose = std::move(entry.on_choose)] { choose(); });
            }
            menu->insertMenuItem(item.get(), nullptr);
            items.push_back(std::move(item));
        }
        tray_->updateMenu(menu.get());
        // The old menu goes only after the tray has let go of it.
        menu_ = std::move(menu);
        items_ = std::move(items);
    }

    void set_tool_tip(const std::string& text) override { tray_->updateToolTip(QString::fromStdString(text)); }

private:
    std::unique_ptr<QPlatformSystemTrayIcon> tray_;
    std::function<void()> on_activate_;
    // Items before the menu that holds them: members are destroyed in reverse order.
    std::unique_ptr<QPlatformMenu> menu_;
    std::vector<std::unique_ptr<QPlatformMenuItem>> items_;
};

} // namespace

std::unique_ptr<StatusItem> create_status_item(std::string_view icon_bytes, std::function<void()> on_activate)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    if (!theme)
        return nullptr;
    std::unique_ptr<QPlatformSystemTrayIcon> tray(theme->createPlatformSystemTrayIcon());
    if (!tray || !tray->isSystemTrayAvailable())
        return nullptr;
    tray->init();
    QImage image;
    if (image.loadFromData(reinterpret_cast<const uchar*>(icon_bytes.data()), int(icon_bytes.size())))
        tray->updateIcon(
            QIcon(QPixmap::fromImage(image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    tray->updateToolTip(QStringLiteral("Norla"));
    return std::make_unique<QtStatusItem>(std::move(tray), std::move(on_activate));
}

} // namespace platform::status_item
