#pragma once

#include <QString>

// Which adapter stands behind a serial device, as the system describes it now: for a USB adapter its
// vendor, product and serial number and the /dev/serial/by-id name that follows it from socket to
// socket; for anything else (a built-in port, a pseudo-terminal, a path given in ports.conf or
// KORVA_COM<n>) only the path. It lets the program recognise an adapter that comes back, and refuse
// another one that appears under the same /dev/ttyUSBn name.
struct AdapterIdentity
{
    QString path;                // device path as opened
    QString stableName;          // /dev/serial/by-id/... name pointing at it, "" when none
    QString serialNumber;        // USB serial number, "" when not USB or none
    QString vendorId, productId; // 4 hex digits each, "" when not USB
    QString description;         // manufacturer and product as the adapter reports them

    bool isUsb() const { return !vendorId.isEmpty(); }

    // Looks at the system now. Only Linux tells more than the path (AdapterIdentity_linux.cpp).
    static AdapterIdentity of(const QString &path);
    // Whether this system tells an adapter from a built-in port (only Linux does).
    static bool tellsAdapters();
    // Linux only: the same, reading the kernel's device tree under sysRoot ("/sys") and the device files
    // under devRoot ("/dev"), so that a tree of plain files can stand in for a machine's adapters.
    static AdapterIdentity of(const QString &path, const QString &sysRoot, const QString &devRoot);

    // A USB adapter with a serial number is the same only as one with the same vendor, product and
    // serial number, whatever its path; anything else is the same as whatever is at the same path.
    bool sameAdapterAs(const AdapterIdentity &other) const;

    // One line for lists, tooltips and logs: the path, then what the system knows of the adapter
    // ("/dev/ttyUSB0, FTDI FT232R USB UART, 0403:6001, A10K1234, /dev/serial/by-id/usb-FTDI_...").
    QString describe() const;
};
