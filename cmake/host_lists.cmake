# Host lists of the allow-lists and direct-URL families: real host names as build settings.
# Each ORV_HOSTS_<NAME> cache list becomes orv::build::kHosts<Name> in orv/build_settings.h.
