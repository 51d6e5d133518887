# A station whose adapter the host pulls during the module's restart and
# plugs straight back: the first run must end before the adapter gets a
# second one, under whatever name the kernel gives it. The guest's side is
# the plain station's; the host stages the pull.
. /cases/station.sh
