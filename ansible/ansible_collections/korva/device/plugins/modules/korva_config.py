#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 the Conf_KORVA developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: korva_config
short_description: Make a KORVA data logger hold the values of a configuration file
version_added: "1.0.0"
description:
  - Makes the KORVA data logger (VEM 02 board) on a serial port of the managed host hold the
    communication and saving parameters of a configuration file, with C(korva-cli apply).
  - Only the parameters whose value differs are written, in the order of the program's windows; every
    value is then read back and compared. A second run with the same file writes nothing and reports
    no change.
  - Every value, from the file or from I(overrides), is checked before the first command goes out;
    a file or an override that cannot be written whole leaves the device as it was.
options:
  config:
    description:
      - The configuration file on the managed host, a C(.CNF) record file of the Conf_KORVA program
        or the text form that C(korva-cli show --format ini) prints (any name not ending in C(.CNF)).
    type: path
    required: true
  section:
    description:
      - The parameters to apply, C(comm) (communication), C(saving) or C(all).
      - With C(all), a section that the file does not hold is left as it is on the device.
    type: str
    choices: [comm, saving, all]
    default: all
  overrides:
    description:
      - This device's own values for parameters of the file, parameter name to value, such as a
        label, a data file or a slave address per unit. They are checked like the file's values.
      - Write every value as a string; a number is taken as its decimal digits, and a boolean is
        refused.
      - A name holding C(=) is refused, as the key is the parameter's name alone.
    type: dict
    default: {}
  backup_dir:
    description:
      - Folder on the managed host in which the device's values of the sections applied are stored
        before the first write, as a C(.CNF) file named after the port and the time
        (C(PORT-yyyymmddThhmmssZ.CNF), UTC); C(korva-cli put) restores it. The folder is made when missing.
      - No backup is made when nothing is written, nor in check mode.
    type: path
attributes:
  check_mode:
    description: Reads the device and reports what would change; nothing is written.
    support: full
  diff_mode:
    description: Returns the device's values before and after, in the text form of the configuration file.
    support: full
notes:
  - A write that the device refuses stops the run; the parameters written before it are returned in
    I(written) and I(changed) is true when there are any. A write whose outcome is unknown (its reply lost,
    cut or garbled) is returned in I(uncertain) and also makes I(changed) true.
extends_documentation_fragment:
  - korva.device.korva_cli
author:
  - Conf_KORVA developers
'''

EXAMPLES = r'''
- name: Every logger as the plant's file says, each with its own label
  korva.device.korva_config:
    port: /dev/serial/by-id/usb-USB_Serial_Adapter_A1B2C3-if00-port0
    config: /etc/korva/plant.ini
    overrides:
      label: "{{ inventory_hostname | upper }}"
    backup_dir: /var/backups/korva

- name: Only the saving parameters, from a file saved by the program
  korva.device.korva_config:
    port: COM1
    config: /srv/korva/PLANT.CNF
    section: saving
'''

RETURN = r'''
changed:
  description: Whether a parameter was written (in check mode, whether one would be).
  returned: always
  type: bool
changes:
  description: The parameters whose value differed, with the device's value before and the file's.
  returned: success
  type: list
  elements: dict
  sample: [{"name": "baud", "section": "communication", "before": 19200, "after": 9600}]
diff:
  description: The device's values before and after, in the text form of the configuration file.
  returned: success, in diff mode
  type: dict
  contains:
    before:
      description: The values read from the device, one C(name = value) line each under its section.
      type: str
    after:
      description: The values the device holds after the run (in check mode, would hold).
      type: str
backup_file:
  description: The backup made before the first write.
  returned: when I(backup_dir) is given and a parameter was written
  type: str
  sample: /var/backups/korva/dev_ttyUSB0-20261217T142359Z.CNF
written:
  description: The parameters written, in order, when a write stopped the run.
  returned: failure after writing began
  type: list
  elements: str
uncertain:
  description:
    - The parameters sent whose reply was lost, cut or garbled, or whose line was lost, when a write stopped
      the run. The device may or may not hold their new values; I(changed) is then true, so that a play
      that registers the result, or a later check, looks at the device again.
  returned: failure after writing began
  type: list
  elements: str
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.six import integer_types, string_types
from ansible_collections.korva.device.plugins.module_utils.korva_cli import (module_options, failure_message,
                                                                              run_cli)

# The sections of the text form, in its order.
SECTION_ORDER = ('communication', 'saving')


def override_arguments(module, overrides):
    """--set=NAME=VALUE for every override, in a stable order; korva-cli checks names and values."""
    arguments = []
    for name in sorted(overrides):
        value = overrides[name]
        # korva-cli splits --set at its first '=': the rest of such a name would land in the value.
        if '=' in name:
            module.fail_json(msg="overrides: %r is not a parameter name: a name holds no '=' (write the "
                                 "parameter's name as the key, such as label, and its value as the value)" % name)
        if isinstance(value, bool) or not isinstance(value, string_types + integer_types):
            module.fail_json(msg='overrides: the value of %s must be a string, not %r' % (name, value))
        arguments.append('--set=%s=%s' % (name, value))
    return arguments


def text_form(values):
    """The values of a korva-cli document ({"communication": {...}, "saving": {...}}) in the text form."""
    lines = []
    for section in SECTION_ORDER:
        if section not in values:
            continue
        lines.append('[%s]' % section)
        for key in sorted(values[section]):
            # Keys write the parameter's '-' as '_', and numeric values are numbers.
            value = str(values[section][key])
            lines.append('%s =%s' % (key.replace('_', '-'), ' ' + value if value else ''))
    return '\n'.join(lines) + '\n'


def main():
    module = AnsibleModule(
        argument_spec=module_options(
            config=dict(type='path', required=True),
            section=dict(type='str', choices=['comm', 'saving', 'all'], default='all'),
            overrides=dict(type='dict', default={}),
            backup_dir=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    params = module.params
    arguments = ['apply']
    if module.check_mode:
        arguments.append('--check')
    if params['backup_dir']:
        arguments.append('--backup=' + params['backup_dir'])
    arguments += override_arguments(module, params['overrides'])
    # An absolute path never begins with '-', so it cannot be read as an option.
    arguments += [os.path.abspath(params['config']), params['section']]

    rc, document, err = run_cli(module, params['port'], arguments)
    if rc != 0 or document is None:
        result = dict(msg=failure_message(rc, document, err), rc=rc, stderr=err, changed=False)
        if document:
            result['changed'] = bool(document.get('changed'))
            for key in ('written', 'uncertain'):
                if key in document:
                    result[key] = document[key]
        module.fail_json(**result)

    result = dict(changed=bool(document.get('changed')), changes=document.get('changes', []))
    if document.get('backup'):
        result['backup_file'] = document['backup']
    if module._diff:
        result['diff'] = dict(before=text_form(document.get('before', {})), after=text_form(document.get('after', {})))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
