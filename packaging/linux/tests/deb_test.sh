#!/bin/bash
# hrm-servers_<version>_amd64.deb as CPack builds it from this build: its name, file list,
# conffiles and maintainer scripts read with dpkg-deb; the units checked and their exposure scored
# by systemd-analyze where it is available, and each unit's user, limits and own values as its
# drop-ins leave them; unpacked into a scratch root where postinst (with the user tools stubbed)
# makes one user per service, the password and dbcon.dll, and run again as an upgrade from the
# one-user version hands that user's files over and keeps them; the programs answer --help and
# serve on loopback as their units start them with the shipped settings.
set -u
# shellcheck source=tests/support/listening_port.sh
source "$(dirname "$0")/../../../tests/support/listening_port.sh"
cpack_config=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
expect() {  # expect WHAT EXPECTED ACTUAL
  [[ "$2" == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

cpack -G DEB --config "$cpack_config" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL cpack"; exit 1; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { echo "FAIL no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
expect "file name" "hrm-servers_${version}_amd64.deb" "$(basename "$deb")"
expect "package" "hrm-servers" "$(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libsqlite3-0 libssl3 passwd; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

# Every path of the package, directories with a trailing slash.
expect "file list" "./etc/hrm/
./etc/hrm/dataserver.conf
./etc/hrm/punchfetch.conf
./etc/hrm/terminals/
./etc/hrm/upgrade-server.conf
./lib/systemd/system/
./lib/systemd/system/hrm-dataserver.service
./lib/systemd/system/hrm-dataserver.service.d/
./lib/systemd/system/hrm-dataserver.service.d/hardening.conf
./lib/systemd/system/hrm-punchfetch.service
./lib/systemd/system/hrm-punchfetch.service.d/
./lib/systemd/system/hrm-punchfetch.service.d/hardening.conf
./lib/systemd/system/hrm-upgrade-server.service
./lib/systemd/system/hrm-upgrade-server.service.d/
./lib/systemd/system/hrm-upgrade-server.service.d/hardening.conf
./usr/bin/
./usr/bin/dataserver
./usr/bin/dbcon
./usr/bin/punchfetchsvc
./usr/bin/terminal-sim
./usr/bin/upgrade-server
./usr/share/man/man1/
./usr/share/man/man1/dataserver.1.gz
./usr/share/man/man1/dbcon.1.gz
./usr/share/man/man1/punchfetchsvc.1.gz
./usr/share/man/man1/terminal-sim.1.gz
./usr/share/man/man1/upgrade-server.1.gz" \
  "$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -vE '^\./$|^\./(etc|lib|lib/systemd|usr|usr/share|usr/share/man)/$' | sort)"
expect "owner" "root/root" "$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)"

control=$work/control
dpkg-deb -e "$deb" "$control"
expect "conffiles" "/etc/hrm/dataserver.conf
/etc/hrm/upgrade-server.conf
/etc/hrm/punchfetch.conf" "$(cat "$control/conffiles")"
for script in postinst prerm postrm; do
  [[ -x $control/$script ]] || fail "$script missing or not executable"
  sh -n "$control/$script" || fail "$script: syntax"
done

root=$work/root
dpkg -x "$deb" "$root"

units=(dataserver upgrade-server punchfetch)
# The units: systemd's own checks, where systemd-analyze can run them here, in a root that holds
# this system's units (the targets ours start after) with the package over them. Each check has a
# time limit of its own.
if command -v systemd-analyze >/dev/null && [[ -d /lib/systemd/system ]]; then
  verify=$work/verify
  mkdir -p "$verify/lib/systemd"
  cp -a /lib/systemd/system "$verify/lib/systemd/"
  cp -a "$root/." "$verify/"
  out=$(timeout 60 systemd-analyze verify --man=no --root="$verify" \
    "$verify"/lib/systemd/system/hrm-{dataserver,upgrade-server,punchfetch}.service 2>&1)
  [[ $? == 0 && -z $out ]] || fail "systemd-analyze verify: $out"
  # Exposure on systemd's scale of 0 to 10: an unhardened service scores about 9.6, these 1.1.
  for unit in "${units[@]}"; do
    out=$(timeout 60 systemd-analyze security --offline=yes --threshold=15 --root="$verify" \
      "$verify/lib/systemd/system/hrm-$unit.service" 2>&1) ||
      fail "hrm-$unit.service not hardened: $(tail -n 1 <<<"$out")"
    echo "hrm-$unit.service: $(grep -o 'exposure level.*' <<<"$out")"
    grep -q 'static non-root user' <<<"$out" || fail "hrm-$unit.service runs as root"
  done
else
  echo "systemd-analyze not available: units not verified"
fi
# effective UNIT NAME: the value of NAME that systemd takes for the unit, the last assignment in
# the unit and then in its drop-ins.
effective() {
  cat "$root/lib/systemd/system/$1" "$root/lib/systemd/system/$1.d/"*.conf |
    sed -n "s/^$2=//p" | tail -n 1
}
declare -A users=()
for case in dataserver:hrm-dataserver:10 upgrade-server:hrm-upgrade-server:10 \
  punchfetch:hrm-punchfetch:60; do
  IFS=: read -r unit user restart_sec <<<"$case"
  service=hrm-$unit.service
  [[ $(grep -c '^WantedBy=multi-user.target$' "$root/lib/systemd/system/$service") == 1 ]] ||
    fail "$service: no [Install] section"
  expect "$service user" "$user" "$(effective "$service" User)"
  expect "$service group" "$user" "$(effective "$service" Group)"
  expect "$service RestartSec" "$restart_sec" "$(effective "$service" RestartSec)"
  expect "$service Restart" "on-failure" "$(effective "$service" Restart)"
  for limit in LimitNOFILE MemoryMax; do
    [[ -n $(effective "$service" "$limit") ]] || fail "$service sets no $limit"
  done
  for line in ProtectSystem=strict NoNewPrivileges=yes PrivateUsers=yes; do
    grep -qx "$line" "$root/lib/systemd/system/$service.d/hardening.conf" ||
      fail "$service.d/hardening.conf lacks $line"
  done
  users[$user]=$service
done
expect "one user per service" 3 "${#users[@]}"
# The upgrade server only reads what it serves.
[[ -z $(effective hrm-upgrade-server.service StateDirectory) ]] ||
  fail "hrm-upgrade-server.service: its folder is writable"

for program in dataserver upgrade-server punchfetchsvc dbcon terminal-sim; do
  out=$("$root/usr/bin/$program" --help 2>&1) || fail "$program --help: status $?"
  [[ $out == *[Uu]sage:* ]] || fail "$program --help: no usage: $out"
  zcat "$root/usr/share/man/man1/$program.1.gz" | grep -q "^\.SH DESCRIPTION" ||
    fail "$program.1.gz: no description section"
done
# A subcommand's options are in its program's manual page.
zcat "$root/usr/share/man/man1/dataserver.1.gz" | grep -q -- '--password-file' ||
  fail "dataserver.1.gz: no serve options"
zcat "$root/usr/share/man/man1/dataserver.1.gz" | grep -q -- '--allow-sql' ||
  fail "dataserver.1.gz: no --allow-sql"

# postinst configure into the scratch root: user tools and chown stubbed, logging their calls.
stubs=$work/stubs
mkdir -p "$stubs"
for tool in groupadd useradd chown chgrp systemctl; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$work/calls" >"$stubs/$tool"
  chmod +x "$stubs/$tool"
done
# getent knows the users and groups named in $known_users, all with this user's own ids.
cat >"$stubs/getent" <<STUB
#!/bin/bash
echo "getent \$*" >>"$work/calls"
[[ " \$known_users " == *" \$2 "* ]] || exit 2
echo "\$2:x:$(id -u):$(id -g)::/var/lib/hrm:/usr/sbin/nologin"
STUB
chmod +x "$stubs/getent"
export known_users=""
# install without the owner options: only root could hand files to the user hrm.
cat >"$stubs/install" <<'STUB'
#!/bin/bash
args=()
while [ $# -gt 0 ]; do
  case $1 in -o | -g) shift 2 ;; *) args+=("$1"); shift ;; esac
done
exec /usr/bin/install "${args[@]}"
STUB
chmod +x "$stubs/install"
run_postinst() { DPKG_ROOT=$root PATH=$stubs:$PATH sh "$control/postinst" configure; }
run_postinst || fail "postinst: status $?"
calls=$(cat "$work/calls")
for user in "${!users[@]}"; do
  [[ $calls == *"groupadd --system $user"$'\n'* ]] || fail "postinst made no group $user: $calls"
  [[ $calls == *"useradd --system --gid $user "*"--shell /usr/sbin/nologin"*" $user"$'\n'* ]] ||
    fail "postinst made no system user $user: $calls"
done
[[ $calls == *"chgrp hrm-dataserver $root/etc/hrm/dataserver.password"* ]] ||
  fail "the password is not the dataserver's alone: $calls"
[[ $calls == *"chown hrm-punchfetch:hrm-punchfetch $root/var/lib/hrm/punchfetch/dbcon.dll"* ]] ||
  fail "dbcon.dll is not the download service's: $calls"
[[ $calls != *"chown hrm-upgrade-server"* ]] || fail "the upgrade server owns a file: $calls"
[[ $calls != *systemctl* ]] || fail "postinst asked systemd for something: $calls"
password_file=$root/etc/hrm/dataserver.password
password=$(head -n 1 "$password_file")
expect "password file mode" "640" "$(stat -c %a "$password_file")"
[[ ${#password} -ge 20 ]] || fail "password too short: ${#password} characters"
expect "dbcon.dll" "address: 127.0.0.1
port: 8008
password: set
idle minutes: 0" "$("$root/usr/bin/dbcon" show "$root/var/lib/hrm/punchfetch/dbcon.dll")"
expect "dbcon.dll mode" "640" "$(stat -c %a "$root/var/lib/hrm/punchfetch/dbcon.dll")"
# An upgrade from the version whose services all ran as the user hrm: the new users exist from
# the first run, and what hrm owned in the state folders goes to each service's user.
known_users="hrm ${!users[*]}"
dbcon_before=$(md5sum <"$root/var/lib/hrm/punchfetch/dbcon.dll")
echo "database" >"$root/var/lib/hrm/dataserver/hrm.db"
echo "served" >"$root/var/lib/hrm/upgrade/AppVersion"
: >"$work/calls"
run_postinst || fail "second postinst: status $?"
calls=$(cat "$work/calls")
[[ $calls != *groupadd* && $calls != *useradd* ]] || fail "users made again: $calls"
for owned in "hrm-dataserver:hrm-dataserver .*/var/lib/hrm/dataserver/hrm.db" \
  "root:hrm-upgrade-server .*/var/lib/hrm/upgrade/AppVersion"; do
  grep -q "^chown $owned" <<<"$calls" || fail "upgrade: no chown $owned: $calls"
done
expect "password kept by a second postinst" "$password" "$(head -n 1 "$password_file")"
expect "dbcon.dll kept by a second postinst" "$dbcon_before" \
  "$(md5sum <"$root/var/lib/hrm/punchfetch/dbcon.dll")"
expect "database kept by a second postinst" "database" "$(cat "$root/var/lib/hrm/dataserver/hrm.db")"
rm "$root/var/lib/hrm/dataserver/hrm.db" "$root/var/lib/hrm/upgrade/AppVersion"
for script in prerm postrm; do
  grep -E 'systemctl (enable|start)' "$control/$script" && fail "$script enables or starts units"
done

# A unit's ExecStart as the array `cmd`: ${NAME} from its settings file (or NAME=VALUE
# overrides), the package's paths inside the scratch root.
unit_command() {  # unit_command UNIT [NAME=VALUE...]
  local unit=$root/lib/systemd/system/$1
  shift
  local -A vars=()
  local name value word
  while IFS='=' read -r name value; do
    [[ $name =~ ^[A-Z_]+$ ]] && vars[$name]=$value
  done <"$root$(sed -n 's/^EnvironmentFile=//p' "$unit")"
  for word in "$@"; do vars[${word%%=*}]=${word#*=}; done
  cmd=()
  set -f
  for word in $(sed -n 's/^ExecStart=//p' "$unit"); do
    while [[ $word =~ \$\{([A-Z_]+)\} ]]; do
      word=${word//"${BASH_REMATCH[0]}"/"${vars[${BASH_REMATCH[1]}]}"}
    done
    [[ $word == /usr/* || $word == /etc/* || $word == /var/* ]] && word=$root$word
    cmd+=("$word")
  done
  set +f
}
# The shipped listen address with a free port; the address must be loopback.
loopback_any_port() {  # loopback_any_port CONF NAME
  local listen
  listen=$(sed -n "s/^$2=//p" "$root/etc/hrm/$1")
  expect "$1 $2 on loopback" "127.0.0.1" "${listen%:*}"
  echo "${listen%:*}:0"
}
# Starts `cmd` in the background, its id kept for the cleanup (so never inside $(...), whose
# subshell would keep it); sets `port` to the port of its first line "listening on ADDRESS:PORT".
serve() {  # serve NAME
  "${cmd[@]}" >"$work/$1.out" 2>"$work/$1.log" &
  pids+=($!)
  port=$(listening_port "$work/$1.out")
}

# The dataserver as its unit starts it, with a demo database where the settings put the file.
unit_command hrm-dataserver.service "HRM_LISTEN=$(loopback_any_port dataserver.conf HRM_LISTEN)"
database=$(sed -n 's/^HRM_DATABASE=//p' "$root/etc/hrm/dataserver.conf")
"$root/usr/bin/dataserver" init-demo "$root$database" >/dev/null || fail "init-demo"
serve dataserver
if [[ -z $port ]]; then
  fail "dataserver did not start: $(cat "$work/dataserver.log")"
else
  grep -q 'password required' "$work/dataserver.log" ||
    fail "dataserver serves without the password: $(cat "$work/dataserver.log")"
  # The download service as its unit starts it, once, with dbcon.dll moved to the free port:
  # the password postinst gave both lets it in; another one does not.
  folder=$root/var/lib/hrm/punchfetch
  for case in "the password:$password:0" "a wrong password:not-the-password:1"; do
    IFS=: read -r what given status <<<"$case"
    printf '%s\n' "$given" | "$root/usr/bin/dbcon" write --address 127.0.0.1 --port "$port" \
      --idle-minutes 0 "$folder/dbcon.dll" >/dev/null
    unit_command hrm-punchfetch.service
    "${cmd[@]}" --once >"$work/punchfetch.out" 2>&1
    expect "punchfetchsvc --once with $what" "$status" "$?"
  done
fi

# The upgrade server as its unit starts it, serving its folder.
unit_command hrm-upgrade-server.service \
  "HRM_UPGRADE_LISTEN=$(loopback_any_port upgrade-server.conf HRM_UPGRADE_LISTEN)"
upgrade_root=$(sed -n 's/^HRM_UPGRADE_ROOT=//p' "$root/etc/hrm/upgrade-server.conf")
echo "served" >"$root$upgrade_root/AppVersion"
serve upgrade-server
if [[ -z $port ]]; then
  fail "upgrade-server did not start: $(cat "$work/upgrade-server.log")"
elif ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  fail "upgrade-server does not accept connections on port $port"
fi

echo "$failures failed"
[[ $failures == 0 ]]
