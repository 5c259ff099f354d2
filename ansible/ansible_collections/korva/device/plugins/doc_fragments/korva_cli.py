# -*- coding: utf-8 -*-
# Copyright 2026 the Conf_KORVA developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # What every module of the collection that calls korva-cli on a port takes and needs.
    DOCUMENTATION = r'''
options:
  port:
    description:
      - The device's serial port on the managed host, as C(korva-cli --port) takes it
        (C(COM5), C(5), or a device path such as C(/dev/ttyUSB0) or a C(/dev/serial/by-id/) link), or a
        network line to a device server reached from the managed host (C(rfc2217://10.0.0.7:4001),
        C(tcp://HOST:PORT), either with C(+tls) after the scheme).
    type: str
    required: true
  cli:
    description:
      - Path of C(korva-cli) on the managed host. By default it is looked up in PATH.
    type: path
  baud:
    description:
      - The baud rate of the line, as C(korva-cli --baud) takes it.
      - When left out, see the notes for where the rate comes from.
    type: int
    choices: [300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200]
  parity:
    description:
      - The parity of the line, C(N) none, C(E) even or C(O) odd, as C(korva-cli --parity) takes it.
    type: str
    choices: [N, E, O]
  stop:
    description:
      - The number of stop bits of the line, as C(korva-cli --stop) takes it.
    type: int
    choices: [1, 2]
  flow:
    description:
      - The flow control of the line, as C(korva-cli --flow) takes it.
    type: str
    choices: [none, xonxoff, rtscts]
  timeout:
    description:
      - How long C(korva-cli) waits for each reply of the device, in milliseconds (C(korva-cli --timeout)).
        By default 5000.
    type: int
  connect_timeout:
    description:
      - For a network line, the seconds allowed to connect and agree on the line
        (C(korva-cli --connect-timeout)). By default 5.
    type: int
  ca:
    description:
      - For a TLS line, a file on the managed host of the authorities to trust, in PEM, instead of the
        system's (C(korva-cli --ca)). The server's certificate is always checked.
    type: path
  cert:
    description:
      - For a TLS line to a server that asks for a client certificate, the certificate's file on the
        managed host, in PEM (C(korva-cli --cert)). Given with I(key).
    type: path
  key:
    description:
      - The private key of I(cert), in PEM without passphrase, on the managed host (C(korva-cli --key)).
    type: path
notes:
  - Each of the line settings (I(baud), I(parity), I(stop), I(flow)) that the task leaves out comes from
    the line of the Com number in the C(ports.conf) of the user that runs the module on the managed host,
    when I(port) is a Com number and that line gives settings after the path
    (C(Com5=/dev/ttyUSB0 9600,N,8,1 none)); else from the settings that the Conf_KORVA program last
    confirmed on the managed host (its settings file); else 19200 baud, no parity, 1 stop bit, no flow
    control. The line always has 8 data bits.
requirements:
  - korva-cli of the Conf_KORVA package on the managed host
'''
