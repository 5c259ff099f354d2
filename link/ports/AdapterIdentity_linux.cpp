// Linux tells what stands behind a serial device in the kernel's device tree under /sys and in the
// /dev/serial/by-id links that udev makes.
#include "link/ports/AdapterIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

// A USB device sits a few levels above its serial port in the kernel's tree (port, interface, device);
// the walk stops well before it could wander through the whole tree.
constexpr int MaxLevelsUp = 8;
// Attributes are short lines (a USB string holds at most 126 characters); a longer one is not one of them.
constexpr qint64 MaxAttributeSize = 256;

// One attribute file of the kernel's device tree, as printable text; "" when missing or unreadable.
// The adapter writes these itself, so nothing in them is trusted to be a plain line.
QString readAttribute(const QString &folder, const QString &name)
{
    QFile file(QDir(folder).filePath(name));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.read(MaxAttributeSize + 1);
    if (bytes.size() > MaxAttributeSize)
        return QString(); // cut short it could pass for another adapter's value
    QString text = QString::fromUtf8(bytes).trimmed();
    text.removeIf([](QChar c) { return !c.isPrint(); });
    return text;
}

bool isFourHexDigits(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-fA-F]{4}$"));
    return form.match(text).hasMatch();
}

// The /dev/serial/by-id link that leads to device, "" when there is none. Links are looked at in name
// order so that the same one is named every time.
QString stableNameOf(const QString &device, const QString &devRoot)
{
    const QDir byId(QDir(devRoot).filePath(QStringLiteral("serial/by-id")));
    const QStringList names = byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString link = byId.filePath(name);
        if (QFileInfo(link).canonicalFilePath() == device)
            return link;
    }
    return QString();
}

// The folder of the USB device that holds the serial port kernelName, "" when it is not on USB: the
// port's own folder and its parents, up to the first that carries a vendor id.
QString usbDeviceFolder(const QString &kernelName, const QString &sysRoot)
{
    const QString top = QFileInfo(sysRoot).canonicalFilePath();
    QString folder = QFileInfo(QStringLiteral("%1/class/tty/%2/device").arg(sysRoot, kernelName)).canonicalFilePath();
    for (int level = 0; level < MaxLevelsUp && !top.isEmpty() && folder.startsWith(top + QLatin1Char('/')); ++level) {
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("idVendor"))))
            return folder;
        folder = QFileInfo(folder).path();
    }
    return QString();
}

} // namespace

AdapterIdentity AdapterIdentity::of(const QString &path)
{
    return of(path, QStringLiteral("/sys"), QStringLiteral("/dev"));
}

bool AdapterIdentity::tellsAdapters()
{
    return true;
}

AdapterIdentity AdapterIdentity::of(const QString &path, const QString &sysRoot, const QString &devRoot)
{
    AdapterIdentity identity;
    identity.path = path;
    // Links (by-id names, a simulator's link) are followed to the device the kernel knows.
    const QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty())
        return identity;
    identity.stableName = stableNameOf(device, devRoot);

    const QString usb = usbDeviceFolder(QFileInfo(device).fileName(), sysRoot);
    if (usb.isEmpty())
        return identity;
    const QString vendor = readAttribute(usb, QStringLiteral("idVendor"));
    const QString product = readAttribute(usb, QStringLiteral("idProduct"));
    if (!isFourHexDigits(vendor) || !isFourHexDigits(product))
        return identity;
    identity.vendorId = vendor.toLower();
    identity.productId = product.toLower();
    identity.serialNumber = readAttribute(usb, QStringLiteral("serial"));
    QStringList names;
    for (const QString &name : {QStringLiteral("manufacturer"), QStringLiteral("product")}) {
        if (const QString text = readAttribute(usb, name); !text.isEmpty())
            names << text;
    }
    identity.description = names.join(QLatin1Char(' '));
    return identity;
}
