#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 the Conf_KORVA developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: korva_facts
short_description: Read a KORVA data logger's versions, status and clock offset as facts
version_added: "1.0.0"
description:
  - Reads the hardware and firmware versions, both status words and the clock offset of the KORVA data
    logger (VEM 02 board) on a serial port of the managed host, with C(korva-cli check), and sets them
    as the fact C(korva). Nothing is written to the device.
  - A device that answers gives its facts even when C(korva-cli check) finds a problem (an error bit
    set); the task fails only when the device cannot be read.
options:
  min_firmware:
    description:
      - The lowest firmware version that counts as sound, such as C(2.06) (C(korva-cli check --min-firmware)).
        A device below it is reported in I(problems), as any other problem.
    type: str
  max_clock_offset:
    description:
      - How many seconds the device's clock may be off from the managed host's, such as C(5) or C(0.5)
        (C(korva-cli check --max-clock-offset)); more is reported in I(problems).
    type: float
  reference:
    description:
      - A C(.CNF) configuration file on the managed host that the device's parameters are compared with
        (C(korva-cli check --reference)); each difference is reported in I(problems).
    type: path
attributes:
  check_mode:
    description: Runs as usual; it only reads.
    support: full
  diff_mode:
    description: Nothing changes, so there is no difference to show.
    support: none
  facts:
    description: Sets the fact C(korva).
    support: full
extends_documentation_fragment:
  - korva.device.korva_cli
author:
  - Conf_KORVA developers
'''

EXAMPLES = r'''
- name: Versions, status and clock of the logger
  korva.device.korva_facts:
    port: /dev/ttyUSB0

- name: Versions and status of a logger at 9600 baud, checked against the plant's rules
  korva.device.korva_facts:
    port: COM5
    baud: 9600
    min_firmware: "2.06"
    max_clock_offset: 5
    reference: /etc/korva/plant.CNF

- name: Loggers whose clock is off by more than a minute
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }}: clock {{ korva.clock_offset_seconds }} s off"
  when: korva.clock_offset_seconds | abs > 60

- name: Loggers with an error bit set
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }}: {{ korva.problem_details | selectattr('kind', 'equalto', 'error_bits') | map(attribute='message') | join('; ') }}"
  when: korva.problem_details | selectattr('kind', 'equalto', 'error_bits') | list | length > 0
'''

RETURN = r'''
ansible_facts:
  description: The fact C(korva).
  returned: success
  type: complex
  contains:
    korva:
      description: What the device said.
      type: complex
      contains:
        hardware:
          description: The hardware version, as the device sends it.
          type: str
          sample: VEM02-B
        firmware:
          description: The firmware version, as the device sends it.
          type: str
          sample: "2.07"
        status:
          description: The general and the disk status word, each with C(decimal), C(hex) and C(bits)
            (every defined bit, with C(bit), C(name), C(set) and C(error), true for an error bit).
          type: dict
          sample: {"general": {"decimal": 256, "hex": "100H", "bits": [{"bit": 8, "name": "Memory card inserted",
                   "set": true, "error": false}]}, "disk": {"decimal": 0, "hex": "0H", "bits": []}}
        clock_offset_seconds:
          description: The device's clock minus the managed host's, in seconds, taken at the middle of
            the round trip; the device's clock is read as the host's local time.
          type: float
          sample: -1.5
        problems:
          description: What C(korva-cli check) found wrong, such as an error bit that is set.
          type: list
          elements: str
        problem_details:
          description: The same problems in the same order, each with C(kind) (a fixed word such as
            C(error_bits), C(clock_offset) or C(firmware_below_minimum), for conditions that match no
            text) and C(message).
          type: list
          elements: dict
          sample: [{"kind": "error_bits", "message": "general status error: bit 0 Communication overflow error"}]
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.korva.device.plugins.module_utils.korva_cli import (module_options, failure_message,
                                                                              run_cli)

# check ends with status 1 when the device answered but breaks a rule (an error bit set): its facts
# are still true.
ANSWERED_STATUSES = (0, 1)


def rule_arguments(params):
    """The options of korva-cli check for the rules the task gives; korva-cli checks their values."""
    arguments = []
    if params['min_firmware'] is not None:
        arguments.append('--min-firmware=' + params['min_firmware'])
    if params['max_clock_offset'] is not None:
        arguments.append('--max-clock-offset=%s' % params['max_clock_offset'])
    if params['reference'] is not None:
        # An absolute path never begins with '-', so it cannot be read as an option.
        arguments.append('--reference=' + os.path.abspath(params['reference']))
    return arguments


def main():
    module = AnsibleModule(
        argument_spec=module_options(
            min_firmware=dict(type='str'),
            max_clock_offset=dict(type='float'),
            reference=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    rc, document, err = run_cli(module, module.params['port'], ['check'] + rule_arguments(module.params))
    if rc not in ANSWERED_STATUSES or document is None or not document.get('up'):
        module.fail_json(msg=failure_message(rc, document, err), rc=rc, stderr=err)
    facts = dict((key, document.get(key)) for key in ('hardware', 'firmware', 'status', 'clock_offset_seconds',
                                                      'problems', 'problem_details'))
    module.exit_json(changed=False, ansible_facts=dict(korva=facts))


if __name__ == '__main__':
    main()
