# Read by cpack once per package it makes, before it installs the project
# into its staging folder: the generator goes to the install scripts (which
# run in the same process) through the environment, so that the systemd
# unit's comment can say that the Debian package installed it.
set(ENV{CORVANE_PACKAGE_GENERATOR} "${CPACK_GENERATOR}")
