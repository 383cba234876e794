#!/usr/bin/env bash
# Usage: metainfo.sh METAINFO.xml — AppStream's own validator, at its strictest, offline.
source "$(dirname "$0")/lib.sh"
need appstreamcli
appstreamcli validate --pedantic --no-net --explain "$1"
