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
        (C(COM5), C(5), or a device path such as C(/dev/ttyUSB0) or a C(/dev/serial/by-id/) link).
    type: str
    required: true
  cli:
    description:
      - Path of C(korva-cli) on the managed host. By default it is looked up in PATH.
    type: path
notes:
  - The port's line settings are those that the Conf_KORVA program last confirmed on the managed host
    (its settings file), else 19200 baud, no parity, 1 stop bit.
requirements:
  - korva-cli of the Conf_KORVA package on the managed host
'''
