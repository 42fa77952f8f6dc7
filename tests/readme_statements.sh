#!/usr/bin/env bash
# Runs the built programs on variants of the worked example and checks the README's statements
# about the model, the prior counts, the prepared file's checks, the messages and the traps:
# each message checked is quoted in the README and printed by the program, with the status the
# README gives; each formula checked is recomputed here from the files the programs write.
#
#   bash tests/readme_statements.sh SOURCE_DIR BIN_DIR
set -euo pipefail

fail() {
  echo "readme_statements: $*" >&2
  exit 1
}

[ $# -eq 2 ] || fail "usage: bash $0 SOURCE_DIR BIN_DIR"
source_dir=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
readme=$source_dir/README.md
examples=$source_dir/examples
prepared=$examples/us_macro_prepared.txt
states=$examples/us_macro_states.txt
two_chains=$examples/us_macro_two_chains_states.txt

work=$(mktemp -d)
mounted=()
cleanup() {
  for disk in "${mounted[@]}"; do umount "$disk" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

checks=0
passed() { checks=$((checks + 1)); }

# The README quotes this text, which may run over its lines (each line break and the indent
# after it read as one blank).
flat_readme=$(awk '{ sub(/^ +/, ""); printf "%s ", $0 }' "$readme")
quoted() { grep -qF -- "$1" <<< "$flat_readme" || fail "the README does not quote '$1'"; }

# run NAME PROGRAM ARGS...: runs a program with no input, its outputs in NAME.out, NAME.err and
# its status in NAME.rc.
run() {
  local name=$1
  shift
  set +e
  "$@" < /dev/null > "$name.out" 2> "$name.err"
  echo $? > "$name.rc"
  set -e
}

# expect NAME STATUS [STDERR]: the run ended with STATUS and, when given, exactly STDERR.
expect() {
  local rc
  rc=$(cat "$1.rc")
  [ "$rc" -eq "$2" ] || fail "$1: status $rc, not $2; stdout:"$'\n'"$(cat "$1.out")"$'\n'"stderr:"$'\n'"$(cat "$1.err")"
  if [ $# -ge 3 ]; then
    [ "$(cat "$1.err")" = "$3" ] || fail "$1: standard error is '$(cat "$1.err")', not '$3'"
  fi
}

# reading FILE: the line that follows a stop while FILE is read, as $(cat) gives it.
reading() { printf '\nError while reading %s' "$1"; }

# section FILE ID: the lines of FILE's block after the identifier line ID, up to the next empty
# or identifier line.
section() {
  awk -v id="$2" '$0 == id { on = 1; next } on && (/^$/ || /^\/\//) { exit } on' "$1"
}

# same_numbers A B: two blocks of numbers that agree within 1e-12.
same_numbers() {
  paste -d '\n' <(tr -s ' \t' '\n\n' <<< "$1" | grep .) <(tr -s ' \t' '\n\n' <<< "$2" | grep .) |
    awk 'NR % 2 { a = $1; next } { n++; d = a - $1; if (d < 0) d = -d; if (d > 1e-12) bad = 1 }
         END { exit bad || n == 0 }'
}

# replace_line FILE N TEXT: FILE with its line N replaced by TEXT, on standard output.
replace_line() { awk -v n="$2" -v text="$3" 'NR == n { print text; next } 1' "$1"; }

# The line number of identifier ID in FILE.
line_of() { grep -nxF -- "$2" "$1" | head -1 | cut -d: -f1; }

# A one-chain state file: its chain sections from standard input, chain 1 driving every shock
# variance of the worked example.
state_file() {
  printf '%s\n\n%s\n1\n\n' "//== Flat Independent Markov States and Simple Restrictions ==//" \
    "//== Number Independent State Variables ==//"
  cat
  printf '\n%s\n0\n0\n0\n\n%s\n1\n1\n1\n' "//== Controlling states variables for coefficients ==//" \
    "//== Controlling states variables for variance ==//"
}

# The fenced blocks of the README's section HEADING, numbered from 1: fenced HEADING K.
fenced() {
  awk -v heading="$1" -v k="$2" '
    $0 == heading { on = 1; next }
    on && /^#/ { exit }
    on && /^```/ { inside = !inside; if (inside) n++; next }
    on && inside && n == k' "$readme"
}

# The starting point's log prior, as the intermediate file of a run that searches nothing
# writes it: regimefit_start TAG.
start_prior() {
  "$bin/regimefit" -ft "$1" -fo "$1_start" -cb 1e-7 < /dev/null > /dev/null
  awk '/^Prior value:/ { print $3; exit }' "est_intermediate_$1_start.dat"
}

transition_id="//== Initial: Transition matrix ==//"
priors_error="CreateMarkovStateVariable_Single(): Error in priors"
restrictions_error="CreateMarkovStateVariable_Single(): Error in restrictions"

# --- Prior counts ----------------------------------------------------------------------------

# A count of 0 in the worked example's state file.
quoted "$priors_error"
sed 's/^1 9$/1 0/' "$states" > zero_count.txt
run zero_count "$bin/regimeseed" "$prepared" zero_count.txt zero_count
expect zero_count 1 "$priors_error$(reading zero_count.txt)"
[ ! -e init_zero_count.dat ] || fail "a zero count wrote init_zero_count.dat"
for count in -1 inf nan; do
  sed "s/^1 9\$/1 $count/" "$states" > bad_count.txt
  run bad_count "$bin/regimeseed" "$prepared" bad_count.txt bad_count
  expect bad_count 1 "$priors_error$(reading bad_count.txt)"
done
# Text that is no number: the reader's message, naming the block.
quoted '`Error reading data after line identifier ID.`)'
sed 's/^1 9$/1 abc/' "$states" > text_count.txt
run text_count "$bin/regimeseed" "$prepared" text_count.txt text_count
expect text_count 1 "Error reading data after line identifier //== Transition matrix prior for state_variable[1]. (n_states x n_states) ==//.$(reading text_count.txt)"
passed

# The README's change-point chain: its starting matrix, the counts that enter nothing, and a
# zero count of a move its restrictions make impossible.
heading="### Prior counts and restrictions"
chain=$(fenced "$heading" 1)
shown=$(fenced "$heading" 2)
[ -n "$chain" ] && [ -n "$shown" ] || fail "the section '$heading' has no chain and matrix blocks"
state_file <<< "$chain" > change_point.txt
run change_point "$bin/regimeseed" "$prepared" change_point.txt cp
expect change_point 0 ""
same_numbers "$(section init_cp.dat "$transition_id")" "$shown" ||
  fail "the change-point chain starts at"$'\n'"$(section init_cp.dat "$transition_id")"$'\n'"not at the README's"$'\n'"$shown"
passed

prior_id="//== Transition matrix prior for state_variable[1]. (n_states x n_states) ==//"
first=$(($(line_of change_point.txt "$prior_id") + 1))
# Counts at (3, 1), (1, 2), (1, 3), (2, 3) and (3, 3) changed: nothing but the prior block moves.
replace_line change_point.txt "$first" "9 5 5" | replace_line /dev/stdin $((first + 1)) "1 9 5" |
  replace_line /dev/stdin $((first + 2)) "5 1 5" > unused_counts.txt
run unused_counts "$bin/regimeseed" "$prepared" unused_counts.txt cpu
expect unused_counts 0 ""
same_numbers "$(section init_cpu.dat "$transition_id")" "$shown" || fail "counts that enter nothing moved the start"
[ "$(start_prior cp)" = "$(start_prior cpu)" ] || fail "counts that enter nothing changed the log prior"
passed

replace_line change_point.txt $((first + 2)) "0 1 1" > impossible_zero.txt
run impossible_zero "$bin/regimeseed" "$prepared" impossible_zero.txt cpz
expect impossible_zero 1 "$priors_error$(reading impossible_zero.txt)"
passed

# The Dirichlet density, normalising constant included: the worked example's counts (9, 1) of
# each column lowered to (4, 1) move the log prior, at each start (the prior mean), by twice
# D(4, 1) - D(9, 1), D the log density of a column at its mean.
quoted "Γ(c_1 + ... + c_n) / (Γ(c_1) ... Γ(c_n))"
sed 's/^9 1$/4 1/; s/^1 9$/1 4/' "$states" > counts4.txt
"$bin/regimeseed" "$prepared" "$states" counts9
"$bin/regimeseed" "$prepared" counts4.txt counts4
awk -v p9="$(start_prior counts9)" -v p4="$(start_prior counts4)" '
  function lgamma_int(c,    s, i) { for (i = 2; i < c; i++) s += log(i); return s }
  function D(a, b) { return lgamma_int(a + b) - lgamma_int(a) - lgamma_int(b) + (a - 1) * log(a / (a + b)) + (b - 1) * log(b / (a + b)) }
  BEGIN { d = p4 - p9 - 2 * (D(4, 1) - D(9, 1)); exit !(d < 1e-9 && d > -1e-9) }' ||
  fail "counts (4, 1) moved the log prior from $(start_prior counts9) to $(start_prior counts4)"
passed

# Two rows sharing one free probability: parameters 8 and 2 + 3 - 1.
dims_id="//== Free Dirichet dimensions for state_variable[1]  ==//"
restrictions_id="//== Column restrictions for state_variable[1] ==//"
shared_chain() {
  printf '%s\n3\n\n%s\n8 1 1\n2 8 1\n3 1 8\n\n%s\n2 3 3\n\n%s\n' "//== Number of states for state_variable[1] ==//" \
    "$prior_id" "$dims_id" "$restrictions_id"
  printf '1 0\n0 %s\n0 0.5\n\n1 0 0\n0 1 0\n0 0 1\n\n1 0 0\n0 1 0\n0 0 1\n' "$1"
}
shared_chain 0.5 | state_file > shared.txt
run shared "$bin/regimeseed" "$prepared" shared.txt shared
expect shared 0 ""
column=$(section init_shared.dat "$transition_id" | awk '{ print $1 }')
same_numbers "$column" "$(awk 'BEGIN { printf "%.17g %.17g %.17g\n", 2 / 3, 1 / 6, 1 / 6 }')" ||
  fail "the shared column starts at $column"
passed

# Positive counts whose shared parameter is not: 1 + (0.2 - 1) + (0.2 - 1).
sed 's/^2 8 1$/0.2 8 1/; s/^3 1 8$/0.2 1 8/' shared.txt > shared_negative.txt
run shared_negative "$bin/regimeseed" "$prepared" shared_negative.txt shared_negative
expect shared_negative 1 "$priors_error$(reading shared_negative.txt)"
passed

# A restriction whose rows using one free probability do not add up to 1.
quoted "$restrictions_error"
shared_chain 1 | state_file > bad_restriction.txt
run bad_restriction "$bin/regimeseed" "$prepared" bad_restriction.txt bad_restriction
expect bad_restriction 1 "$restrictions_error$(reading bad_restriction.txt)"
passed

# The dimensions identifier spelt otherwise: no restrictions, the README's warning, status 0.
quoted '`Dirichet`, with two blanks before `==//`'
warning=$(fenced "$heading" 3)
[ -n "$warning" ] || fail "the section '$heading' has no warning block"
for spelling in 's/Dirichet/Dirichlet/' 's/  ==\/\/$/ ==\/\//'; do
  sed "/Free Dirichet dimensions/$spelling" change_point.txt > misspelt.txt
  run misspelt "$bin/regimeseed" "$prepared" misspelt.txt misspelt
  expect misspelt 0 "$warning"
done
section init_misspelt.dat "$transition_id" | awk '{ for (i = 1; i <= NF; i++) if ($i == 0) zero = 1 } END { exit zero }' ||
  fail "a misspelt dimensions identifier kept a restriction"
passed

# An identifier line: what follows the identifier on its line is not read; one that does not
# start its line is not found.
quoted "(the rest of the identifier's own line is not read)"
chains_id="//== Number Independent State Variables ==//"
"$bin/regimeseed" "$prepared" "$states" plain
sed "s|^$chains_id\$|& 7|" "$states" > trailing.txt
run trailing "$bin/regimeseed" "$prepared" trailing.txt trailing
expect trailing 0 ""
cmp -s init_plain.dat init_trailing.dat || fail "a number after an identifier changed init_trailing.dat"
sed "s|^$chains_id\$| &|" "$states" > indented.txt
run indented "$bin/regimeseed" "$prepared" indented.txt indented
expect indented 1 "Line identifier $chains_id not found.$(reading indented.txt)"
passed

# --- The prepared file's checks --------------------------------------------------------------

sigma_id="//== glamdasig: sigma parameter for normal prior of lamda ==//"
replace_line "$prepared" $(($(line_of "$prepared" "$sigma_id") + 1)) 0 > sigma0.txt
run sigma0 "$bin/regimeseed" sigma0.txt "$states" sigma0
expect sigma0 0 ""
run sigma0_fit "$bin/regimefit" -ft sigma0 -cb 1e-7
expect sigma0_fit 0 ""
quoted "Error after line identifier ID"
run sigma0_switching "$bin/regimeseed" sigma0.txt "$two_chains" sigma0_switching
expect sigma0_switching 128 "Error after line identifier $sigma_id$(reading sigma0.txt)"
passed

# A date column in front of each observation: refused on the first row, naming the file.
quoted "is not alone on its line"
y_id="//== Yleft -- Y: T-by-nvar ==//"
awk -v id="$y_id" '$0 == id { on = 1; print; next } on && /^$|^\/\// { on = 0 } on { $0 = ++n " " $0 } 1' \
  "$prepared" > dated.txt
run dated "$bin/regimeseed" dated.txt "$states" dated
expect dated 128 "Error after line identifier $y_id: row 1 is not alone on its line (a row holds 3 numbers)$(reading dated.txt)"
[ ! -e init_dated.dat ] || fail "a date column wrote init_dated.dat"
passed

# A zero H0barconstcell block: the prior's precision cannot be formed.
h0_id="//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//"
h0=$(($(line_of "$prepared" "$h0_id") + 1))
replace_line "$prepared" "$h0" "0 0 0" | replace_line /dev/stdin $((h0 + 1)) "0 0 0" |
  replace_line /dev/stdin $((h0 + 2)) "0 0 0" > singular.txt
run singular "$bin/regimeseed" singular.txt "$states" singular
expect singular 128 "Error after line identifier $h0_id$(reading singular.txt)"
passed

# An asymmetric and an indefinite H0barconstcell block for the third equation (the one with three
# free A0 coefficients): accepted, and the search ends with status 0.
third=$(($(line_of "$prepared" "$h0_id") + 9))
replace_line "$prepared" "$third" "0.1893171902299158 0.05 0" > asymmetric.txt
replace_line "$prepared" $((third + 2)) "0 0 -1.4260284653212547" > indefinite.txt
for block in asymmetric indefinite; do
  run "$block" "$bin/regimeseed" "$block.txt" "$states" "$block"
  expect "$block" 0 ""
  run "${block}_fit" "$bin/regimefit" -ft "$block"
  expect "${block}_fit" 0 ""
done
passed

# --- The model -------------------------------------------------------------------------------

# gxib is a rate: at the starting scales 1, raising it from 1 to 2 (shape 1) changes each free
# scale's log density from 0 - 1 to ln 2 - 2; the worked example has three free scales.
b_id="//== gxib: beta parameter for gamma prior of xi ==//"
quoted "rate b = \`gxib\`"
replace_line "$prepared" $(($(line_of "$prepared" "$b_id") + 1)) 2 > rate2.txt
"$bin/regimeseed" "$prepared" "$states" rate1
"$bin/regimeseed" rate2.txt "$states" rate2
awk -v p1="$(start_prior rate1)" -v p2="$(start_prior rate2)" \
  'BEGIN { d = p2 - p1 - 3 * (log(2) - 1); exit !(d < 1e-9 && d > -1e-9) }' ||
  fail "the log prior moved from $(start_prior rate1) to $(start_prior rate2), not by 3 (ln 2 - 1)"
passed

# q_j: with the two-chain model's three distinct A0 matrices, the first equation (one free A0
# coefficient b0 = A0hat(1, 1), one coefficient state) has the precision 3 / H0(1, 1). Doubling
# that variance changes its log density 0.5 ln(P / 2π) - 0.5 P b0² by -0.5 ln 2 + 0.25 P b0².
quoted "q_j is the number of distinct A0 matrices"
a0hat_id="//== A0hat: nvar-by-nvar ==//"
b0=$(sed -n "$(($(line_of "$prepared" "$a0hat_id") + 1))p" "$prepared" | awk '{ print $1 }')
h011=$(sed -n "${h0}p" "$prepared" | awk '{ print $1 }')
replace_line "$prepared" "$h0" "$(awk -v h="$h011" 'BEGIN { printf "%.17g 0 0\n", 2 * h }')" > h0_doubled.txt
"$bin/regimeseed" "$prepared" "$two_chains" q1
"$bin/regimeseed" h0_doubled.txt "$two_chains" q2
awk -v p1="$(start_prior q1)" -v p2="$(start_prior q2)" -v b0="$b0" -v h="$h011" \
  'BEGIN { P = 3 / h; d = p2 - p1 - (-0.5 * log(2) + 0.25 * P * b0 * b0); exit !(d < 1e-9 && d > -1e-9) }' ||
  fail "doubling H0(1, 1) moved the two-chain log prior from $(start_prior q1) to $(start_prior q2)"
passed

# The same for the first equation's lagged coefficients: b+ = Aphat(:, 1) - [A0hat(:, 1); 0] has
# the precision 3 Hp^-1 (Hp, its Hpbarconstcell block, is diagonal), so doubling Hp changes the
# log density by -0.5 npre ln 2 + 0.75 b+' Hp^-1 b+.
hp_id="//== Hpbarconstcell: cell(nvar,1) and ncoef-by-ncoef for the ith cell (equation) ==//"
aphat_id="//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//"
hp=$(line_of "$prepared" "$hp_id")
awk -v first=$((hp + 1)) -v last=$((hp + 7)) \
  'NR >= first && NR <= last { for (i = 1; i <= NF; i++) $i = sprintf("%.17g", 2 * $i) } 1' "$prepared" > hp_doubled.txt
"$bin/regimeseed" hp_doubled.txt "$two_chains" q3
quadratic=$(awk -v hp="$hp" -v aphat="$(line_of "$prepared" "$aphat_id")" -v a0hat="$(line_of "$prepared" "$a0hat_id")" '
  NR > hp && NR <= hp + 7 { h[NR - hp] = $(NR - hp) }
  NR > a0hat && NR <= a0hat + 3 { a0[NR - a0hat] = $1 }
  NR > aphat && NR <= aphat + 7 { b = $1 - (NR - aphat <= 3 ? a0[NR - aphat] : 0); sum += b * b / h[NR - aphat] }
  END { printf "%.17g\n", sum }' "$prepared")
awk -v p1="$(start_prior q1)" -v p2="$(start_prior q3)" -v x="$quadratic" \
  'BEGIN { d = p2 - p1 - (-3.5 * log(2) + 0.75 * x); exit !(d < 1e-9 && d > -1e-9) }' ||
  fail "doubling Hp of the first equation moved the two-chain log prior from $(start_prior q1) to $(start_prior q3)"
passed

# The Orne-Kel specification on the two-chain model, whose interest-rate equation has three
# coefficient states: column 3 of Aplus minus A0 over the lag-1 rows, divided by that of the
# first coefficient state, is the same at every lag of a variable; each equation's first variance
# state has Zeta 1.
"$bin/regimeseed" "$prepared" "$two_chains" two
"$bin/regimefit" -ft two < /dev/null > two.log
awk -v n=3 -v lags=2 -v header="Posterior mode: " '
  /^\/\/== / { id = $0; row = 0; next }
  /^$/ { id = ""; next }
  id != "" {
    row++
    if (match(id, /(A0|Aplus|Zeta)\[[0-9]+\]/)) {
      name = substr(id, RSTART, RLENGTH)
      if (index(id, "//== " header name " ==//") == 1)
        for (c = 1; c <= NF; c++) v[name, row, c] = $c
    }
  }
  function b(s, r) { return v["Aplus[" s "]", r, 3] - (r <= n ? v["A0[" s "]", r, 3] : 0) }
  END {
    for (s = 2; s <= 3; s++)
      for (i = 1; i <= n; i++) {
        ratio = b(s, i) / b(1, i)
        for (l = 1; l < lags; l++) {
          d = b(s, l * n + i) / b(1, l * n + i) - ratio
          if (d > 1e-9 || d < -1e-9) { print "state " s " variable " i " lag " l + 1; bad = 1 }
        }
        if (ratio == 1) { print "state " s " variable " i " is not scaled"; bad = 1 }
      }
    for (s = 1; s <= 3; s++)
      for (j = 1; j <= n; j++)
        if (v["Zeta[" s "]", j, j] != 1) { print "Zeta[" s "] (" j ", " j ")"; bad = 1 }
    exit bad
  }' est_final_two.dat || fail "the two-chain result breaks the Orne-Kel relation"
passed

# The likelihood of one date, recomputed from the model's equations: the README's change-point
# chain drives every shock variance, whose scales are set to 1, 2 and 0.5 in its three states.
# The first date's state distribution is the mean of each row of Q, (0.3, 1/3, 11/30), neither
# the chain's first state nor its ergodic distribution (its last state).
dims=$(line_of "$prepared" "//== lags, nvar, nStates, T ==//")
replace_line "$prepared" $((dims + 1)) "2 3 2 1" > one_date.txt
"$bin/regimeseed" one_date.txt change_point.txt one_date
awk '/^\/\/== Initial: Zeta\[[23]\] ==\/\/$/ { scale = index($0, "[2]") ? 2 : 0.5; row = 0; print; next }
     scale && /^$|^\/\// { scale = 0 }
     scale { row++; for (i = 1; i <= NF; i++) $i = (i == row ? scale : 0) }
     1' init_one_date.dat > init_scaled.dat
"$bin/regimefit" -ft scaled -cb 1e-7 < /dev/null > /dev/null
likelihood=$(awk '/^Likelihood value:/ { print $3; exit }' est_intermediate_scaled.dat)
awk -v written="$likelihood" '
  function det3(m,    d) {
    d = m[1, 1] * (m[2, 2] * m[3, 3] - m[2, 3] * m[3, 2]) - m[1, 2] * (m[2, 1] * m[3, 3] - m[2, 3] * m[3, 1])
    return d + m[1, 3] * (m[2, 1] * m[3, 2] - m[2, 2] * m[3, 1])
  }
  /^\/\/== / { id = $0; row = 0; next }
  /^$/ { id = ""; next }
  id == "//== Data Y (nobs x nvars) ==//" { for (i = 1; i <= NF; i++) y[i] = $i }
  id == "//== Data X (nobs x npre) ==//" { npre = NF; for (i = 1; i <= NF; i++) x[i] = $i }
  id == "//== Initial: A0[1] ==//" { row++; for (i = 1; i <= NF; i++) a0[row, i] = $i }
  id == "//== Initial: Aplus[1] ==//" { row++; for (i = 1; i <= NF; i++) ap[row, i] = $i }
  END {
    pi = atan2(0, -1)
    split("0.3 0.33333333333333333 0.36666666666666667", first)
    split("1 2 0.5", scale)
    for (s = 1; s <= 3; s++) {
      d = -1.5 * log(2 * pi) + log(det3(a0) < 0 ? -det3(a0) : det3(a0)) + 1.5 * log(scale[s])
      for (j = 1; j <= 3; j++) {
        e = 0
        for (i = 1; i <= 3; i++) e += y[i] * a0[i, j]
        for (i = 1; i <= npre; i++) e -= x[i] * ap[i, j]
        d -= 0.5 * scale[s] * e * e
      }
      sum += first[s] * exp(d)
    }
    diff = log(sum) - written
    exit !(diff < 1e-9 && diff > -1e-9)
  }' init_scaled.dat || fail "the one-date likelihood $likelihood is not the README's model's"
passed

# lambda: in the two-chain model the interest-rate equation has two coefficient states beyond
# the first, each with n = 3 scales, all 1 at the start. With mean 0 and variance glamdasig
# squared, glamdasig 2 instead of 1 changes the log prior by -0.5 (6 / 4 - 6) - 0.5 6 ln 4.
quoted "variance \`glamdasig\` squared"
replace_line "$prepared" $(($(line_of "$prepared" "$sigma_id") + 1)) 2 > sigma2.txt
"$bin/regimeseed" sigma2.txt "$two_chains" lambda2
awk -v p1="$(start_prior q1)" -v p2="$(start_prior lambda2)" \
  'BEGIN { d = p2 - p1 - (-0.5 * (6 / 4 - 6) - 3 * log(4)); exit !(d < 1e-9 && d > -1e-9) }' ||
  fail "glamdasig 2 moved the two-chain log prior from $(start_prior q1) to $(start_prior lambda2)"
passed

# --- The intermediate file and the traps -----------------------------------------------------

# A run that read a and wrote b, stopped: the finished run's files without its final file are
# what a stop leaves (every complete record, no final file).
"$bin/regimeseed" "$prepared" "$states" a
"$bin/regimefit" -ft a -fo b < /dev/null > /dev/null
rm est_final_b.dat
cp est_intermediate_b.dat stopped_b.dat
last=$(grep -c '^//=== Iteration [0-9]* ===//$' stopped_b.dat)
[ "$last" -gt 1 ] || fail "the stopped run left $last records"
quoted '`Likelihood value after pass 0:`'
grep -q '^Likelihood value after pass 0: ' stopped_b.dat && grep -q '^Likelihood value after pass 1: ' stopped_b.dat ||
  fail "the records have no 'after pass' lines"

run rerun "$bin/regimefit" -ft a -fo b
expect rerun 0
[ "$(sed -n 2p rerun.out)" = "Using initial data" ] || fail "the rerun says '$(sed -n 2p rerun.out)'"
cmp -s stopped_b.dat est_intermediate_b.dat || fail "the rerun did not write its records from init_a.dat's start again"
passed

rm est_final_b.dat
cp stopped_b.dat est_intermediate_b.dat
cp init_a.dat init_b.dat
run resumed "$bin/regimefit" -ft b
expect resumed 0
[ "$(sed -n 2p resumed.out)" = "Using intermediate output - Iteration $last: " ] ||
  fail "the resumed run says '$(sed -n 2p resumed.out)'"
[ "$(grep -m1 '^//=== Iteration' est_intermediate_b.dat)" = "//=== Iteration 1 ===//" ] ||
  fail "the resumed run's records do not start at 1"
passed

# A damaged init file: the reader's message, then the line naming the file.
quoted "Error while reading FILE"
grep -vxF "//== Number observations ==//" init_a.dat > init_damaged.dat
run damaged "$bin/regimefit" -ft damaged
expect damaged 128 "Line identifier //== Number observations ==// not found.$(reading init_damaged.dat)"
passed

# The flat state file: a chain's missing section ends regimeseed with status 1, a missing
# controlling-states table with 128.
quoted '`Error reading data after line identifier ID.` but status 1'
states_id="//== Number of states for state_variable[1] ==//"
variance_id="//== Controlling states variables for variance ==//"
grep -vxF "$states_id" "$states" > no_chain.txt
run no_chain "$bin/regimeseed" "$prepared" no_chain.txt no_chain
expect no_chain 1 "Line identifier $states_id not found.$(reading no_chain.txt)"
grep -vxF "$variance_id" "$states" > no_table.txt
run no_table "$bin/regimeseed" "$prepared" no_table.txt no_table
expect no_table 128 "Error after line identifier $variance_id$(reading no_table.txt)"
passed

# Transition matrices the state reader refuses, naming the file, and one missing altogether,
# found after the reading: status 1, no line naming the file, no file touched.
q=$(line_of init_a.dat "$transition_id")
for case in "0.5 0.1|0.1 0.9|Transition matrix columns must sum to one." \
  "1.1 0.1|-0.1 0.9|Transition matrix can not have negative elements."; do
  IFS='|' read -r first_row second_row message <<< "$case"
  quoted "$message"
  replace_line init_a.dat $((q + 1)) "$first_row" | replace_line /dev/stdin $((q + 2)) "$second_row" > init_bad_q.dat
  run bad_q "$bin/regimefit" -ft bad_q
  expect bad_q 128 "$message$(reading init_bad_q.dat)"
done
restricted_id="Transition matrices do not satisfy restrictions"
quoted "$restricted_id"
q=$(line_of init_cp.dat "$transition_id")
replace_line init_cp.dat $((q + 1)) "0.8 0 0" | replace_line /dev/stdin $((q + 3)) "0.1 0.1 1" > init_broken.dat
run broken "$bin/regimefit" -ft broken
expect broken 128 "$restricted_id$(reading init_broken.dat)"
not_valid="ConvertQToFreeParameters():  Transition matrices not valid."
quoted "$not_valid"
grep -vxF "$transition_id" init_a.dat > init_no_q.dat
run no_q "$bin/regimefit" -ft no_q
expect no_q 1 "$not_valid"
[ -z "$(ls est_*_no_q.dat* 2> /dev/null)" ] || fail "a missing transition matrix left $(ls est_*_no_q.dat*)"
passed

# The init file's prior sections: glamdasig squared, and gxia and gxib once per equation.
"$bin/regimeseed" sigma2.txt "$states" sigma2
quoted '`//== Variance of Gaussian prior on lambda ==//` (`glamdasig`'
same_numbers "$(section init_sigma2.dat "//== Variance of Gaussian prior on lambda ==//")" 4 ||
  fail "glamdasig 2 is written as $(section init_sigma2.dat "//== Variance of Gaussian prior on lambda ==//")"
same_numbers "$(section init_rate2.dat "//== Gamma prior on zeta - b ==//")" "2 2 2" ||
  fail "gxib 2 is written as $(section init_rate2.dat "//== Gamma prior on zeta - b ==//")"
passed

# An output target that cannot be replaced (a directory under the final file's name) is refused
# before the search, and no file is touched.
quoted "name that is a directory"
mkdir est_final_blocked.dat
run blocked "$bin/regimefit" -ft a -fo blocked
expect blocked 1 ""
[ "$(cat blocked.out)" = "Reading data..."$'\n'"Using initial data"$'\n'"Unable to open est_final_blocked.dat" ] ||
  fail "the blocked target printed '$(cat blocked.out)'"
[ ! -e est_intermediate_blocked.dat ] || fail "the refused run wrote its intermediate file"
passed

# With -MLE only the likelihood is judged: a start with a transition probability of exactly 0
# where its Dirichlet count is 9 (column 2 set to (1, 0)) is refused for the posterior mode and
# accepted for the maximum likelihood, whose final file writes the prior as computed.
quoted "judge the likelihood alone"
q=$(line_of init_a.dat "$transition_id")
replace_line init_a.dat $((q + 1)) "0.9 1" | replace_line /dev/stdin $((q + 2)) "0.1 0" > init_zero.dat
run zero_posterior "$bin/regimefit" -ft zero -cb 1e-7
expect zero_posterior 1
grep -q "^Prior value at the starting point is " zero_posterior.err || fail "the zero start was refused with $(cat zero_posterior.err)"
[ ! -e est_intermediate_zero.dat ] || fail "the refused start wrote its intermediate file"
run zero_mle "$bin/regimefit" -ft zero -fo zero_mle -cb 1e-7 -MLE
expect zero_mle 0 ""
grep -qx "Prior Value: -1.79769e+308" est_final_zero_mle.dat || fail "the -MLE final file writes $(grep '^Prior' est_final_zero_mle.dat)"
passed

# The stops of the command line and of the pass schedule, on standard error with status 1,
# before any file is written; a -cb below -ce runs no pass and writes no restart file.
for case in "|GetModelFromCommandLine():  No specification file defined." \
  "-ft nothing|GetModelFromCommandLine():  Unable to create model." \
  "-ft a -fo never -ci 1|FindMode_VAR_gbminwel():  criterion_start must be finite, criterion_end positive and criterion_increment below 1 for the passes to end" \
  "-ft a -fo never -cb 1e999|FindMode_VAR_gbminwel():  criterion_start must be finite, criterion_end positive and criterion_increment below 1 for the passes to end" \
  "-ft a -fo never -ce 0|FindMode_VAR_gbminwel():  criterion_start must be finite, criterion_end positive and criterion_increment below 1 for the passes to end"; do
  quoted "${case#*|}"
  # shellcheck disable=SC2086
  run command_line "$bin/regimefit" ${case%%|*}
  expect command_line 1 "${case#*|}"
done
[ -z "$(ls est_*never* 2> /dev/null)" ] || fail "a refused schedule wrote $(ls est_*never*)"
quoted "writes the starting point as the result and no \`est_gbminwel_OUTTAG.dat\`"
run no_pass "$bin/regimefit" -ft a -fo no_pass -cb 1e-7
expect no_pass 0 ""
[ -e est_final_no_pass.dat ] && [ ! -e est_gbminwel_no_pass.dat ] || fail "a -cb below -ce wrote $(ls est_*no_pass*)"
passed

# --- The environment -------------------------------------------------------------------------

# TZ sets the zone of the time written; both stamps name the same moment.
quoted '`TZ`'
TZ=UTC0 "$bin/regimefit" -ft a -fo utc -cb 1e-7 < /dev/null > /dev/null
TZ=XYZ-9 "$bin/regimefit" -ft a -fo east -cb 1e-7 < /dev/null > /dev/null
utc=$(sed -n 's/^Time stamp:  //p' est_final_utc.dat)
east=$(sed -n 's/^Time stamp:  //p' est_final_east.dat)
[ "$utc" != "$east" ] || fail "TZ did not change the time written ($utc)"
apart=$(($(TZ=XYZ-9 date -d "$east" +%s) - $(TZ=UTC0 date -d "$utc" +%s)))
[ "$apart" -ge 0 ] && [ "$apart" -le 5 ] || fail "the stamps $utc (UTC) and $east (UTC+9) are $apart s apart"
passed

# --- Messages on standard output -------------------------------------------------------------

quoted '`Unable to open FILE`'
run missing "$bin/regimeseed" nosuch.txt "$states" missing
expect missing 1 ""
[ "$(cat missing.out)" = "Unable to open nosuch.txt" ] || fail "a missing input printed '$(cat missing.out)'"
passed

# small_disk DIR KB: a tmpfs of KB kilobytes mounted on the new directory DIR; fails where a
# tmpfs cannot be mounted (only a privileged user may).
small_disk() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2k" tmpfs "$1" 2> /dev/null || return 1
  mounted+=("$work/$1")
}

# A full disk shared by all of a run's files: the restart file fails first, during the search,
# with its message on both streams.
restart_failed="Unable to create the starting point data file disk/est_gbminwel_a.dat in gbminwel!"
quoted '`Unable to create the starting point data file FILE in gbminwel!`'
quoted '`Unable to write DIR/est_intermediate_OUTTAG.dat`'
quoted '`Unable to write DIR/est_final_OUTTAG.dat`'
quoted '`Unable to write init_TAG.dat`'
if small_disk disk $((($(stat -c %s init_a.dat) + 4095) / 4096 * 4 + 24)); then
  cp init_a.dat disk/
  run full "$bin/regimefit" -di disk -ft a
  expect full 1
  grep -qxF "$restart_failed" full.out || fail "a full disk ended the run with:"$'\n'"$(tail -3 full.out)"
  [ "$(grep -v '^$' full.err)" = "$restart_failed" ] || fail "a full disk printed on standard error:"$'\n'"$(cat full.err)"
  grep -q '^//=== Iteration 1 ===//$' disk/est_intermediate_a.dat || fail "the full disk left no record"
  [ ! -e disk/est_final_a.dat ] || fail "the full disk left a final file"
  passed

  # The intermediate file, then the final file, alone on a full disk (the output tag disk/out
  # puts each file in a directory of its own); then regimeseed's.
  mkdir est_intermediate_disk est_final_disk est_gbminwel_disk
  for file in est_intermediate est_final; do
    small_disk "${file}_disk" 4 || fail "no second tmpfs"
    run "$file" "$bin/regimefit" -ft a -fo disk/out
    expect "$file" 1 "Unable to write ${file}_disk/out.dat"
    [ -z "$(ls -A est_final_disk)" ] || fail "the full disk of $file left $(ls -A est_final_disk)"
    umount "${file}_disk"
  done
  small_disk seed 4 || fail "no third tmpfs"
  (cd seed && run ../seed "$bin/regimeseed" "$prepared" "$states" a)
  expect seed 1 "Unable to write init_a.dat"
  [ -z "$(ls -A seed)" ] || fail "the full disk of regimeseed left $(ls -A seed)"
  passed
else
  echo "readme_statements: no tmpfs here; the full disk is not checked"
fi

echo "readme_statements: $checks statements checked"
