#!/bin/sh
# with-source-date.sh EPOCH COMMAND [ARGS...]: runs COMMAND with SOURCE_DATE_EPOCH set to EPOCH,
# unless it is already set.
epoch=$1
shift
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$epoch}
export SOURCE_DATE_EPOCH
exec "$@"
