# -*- coding: utf-8 -*-
# Copyright 2026 the Conf_KORVA developers. All rights reserved.
"""Runs korva-cli for the modules of korva.device and reads its JSON document."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

CLI_NAME = 'korva-cli'


def cli_path(module):
    """The korva-cli to run: the option cli when given, else the one found in PATH (the module fails
    with a clear message when there is none)."""
    return module.params['cli'] or module.get_bin_path(CLI_NAME, required=True)


# The options of the line that every module takes (documented in the doc fragment korva_cli), each
# passed on to the korva-cli option of the same name when given.
LINE_OPTIONS = dict(
    baud=dict(type='int', choices=[300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200]),
    parity=dict(type='str', choices=['N', 'E', 'O']),
    stop=dict(type='int', choices=[1, 2]),
    flow=dict(type='str', choices=['none', 'xonxoff', 'rtscts']),
    timeout=dict(type='int'),
)


# The options of a network line, each passed on to the korva-cli option named beside it.
NETWORK_OPTIONS = dict(
    connect_timeout=(dict(type='int'), 'connect-timeout'),
    ca=(dict(type='path'), 'ca'),
    cert=(dict(type='path'), 'cert'),
    key=(dict(type='path', no_log=False), 'key'),
)


def module_options(**own):
    """The options a module takes: port, cli, the line's and a network line's options, with the
    module's own options."""
    options = dict(port=dict(type='str', required=True), cli=dict(type='path'))
    options.update(LINE_OPTIONS)
    options.update((name, definition) for name, (definition, _) in NETWORK_OPTIONS.items())
    options.update(own)
    return options


def line_arguments(module):
    """The korva-cli options for the line options that the task gives: a rate, parity, stop bits or
    flow control left out is taken by korva-cli from the port's line in ports.conf or the settings file."""
    timeout = module.params['timeout']
    if timeout is not None and timeout <= 0:
        module.fail_json(msg='timeout: a number of milliseconds above 0 is needed, not %d' % timeout)
    connect_timeout = module.params.get('connect_timeout')
    if connect_timeout is not None and not 0 < connect_timeout <= 600:
        module.fail_json(msg='connect_timeout: a number of seconds from 1 to 600 is needed, not %d' % connect_timeout)
    arguments = []
    for name in sorted(LINE_OPTIONS):
        value = module.params[name]
        if value is not None:
            arguments.append('--%s=%s' % (name, value))
    for name in sorted(NETWORK_OPTIONS):
        value = module.params.get(name)
        if value is not None:
            arguments.append('--%s=%s' % (NETWORK_OPTIONS[name][1], value))
    return arguments


def run_cli(module, port, arguments):
    """Runs korva-cli on the port with --json, the line options the task gives and the command's
    arguments. The command is an argument list, never a shell line, and every option carries its value
    in the same argument ("--port=VALUE"), so that no value from a playbook can be taken for an option
    or split.

    Returns (exit status, JSON document or None, standard error)."""
    command = [cli_path(module), '--port=' + port] + line_arguments(module) + ['--json'] + arguments
    rc, out, err = module.run_command(command)
    try:
        document = json.loads(out)
    except ValueError:
        document = None
    if not isinstance(document, dict):
        document = None
    return rc, document, err


def failure_message(rc, document, err):
    """What korva-cli said went wrong: its error of the JSON document, else its standard error."""
    if document and document.get('error'):
        return document['error']
    text = (err or '').strip()
    if text:
        return text
    return 'korva-cli ended with status %d and no message' % rc
