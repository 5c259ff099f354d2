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


def run_cli(module, port, arguments):
    """Runs korva-cli on the port with --json and the command's arguments. The command is an argument
    list, never a shell line, and every option carries its value in the same argument
    ("--port=VALUE"), so that no value from a playbook can be taken for an option or split.

    Returns (exit status, JSON document or None, standard error)."""
    command = [cli_path(module), '--port=' + port, '--json'] + arguments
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
