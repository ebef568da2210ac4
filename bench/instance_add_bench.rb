# ExtInstance.add against the number of instances: one definition, N
# instances added one by one, ids in order or shuffled, each count and order
# in a fresh process (a fresh registry), against the empty method of the
# same arity (BenchFloor.empty6) on the same arguments. Also the resident
# memory the adds took, per instance (the Ruby arguments are built before).
#
# Usage (see bench/README.md):
#   ruby -I BUILD/bundle bench/instance_add_bench.rb [--rounds R] [count ...]
# One process by hand, e.g. under perf (VORLUX_PERF_CONTROL names the
# control fifo of `perf record -D -1 --control fifo:FIFO`):
#   VORLUX_ADD_BENCH_CHILD=1 ruby -I BUILD/bundle bench/instance_add_bench.rb 1000000 shuffled
# Without counts: 30k, 100k, 300k and 1M. Each (count, order) runs R times
# (default 3), interleaved, and the table gives the range over the rounds;
# growth is against the first count's time in the same round.
require 'rbconfig'
require 'tmpdir'

def resident_kb
  File.read('/proc/self/status')[/^VmRSS:\s+(\d+)/, 1].to_i
end

if ENV['VORLUX_ADD_BENCH_CHILD']
  ENV['HOME'] = Dir.mktmpdir('vorlux-bench')
  require 'vorluxsu16'
  require 'vorlux_bench_floor'
  adds = Integer(ARGV[0])
  ids_order = ARGV[1]
  ExtDefinition.add(1, [], [])
  ids = (1..adds).map { |k| 100_000 + k }
  ids = ids.shuffle(random: Random.new(7)) if ids_order == 'shuffled'
  transforms = ids.map { |id| [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, (id % 1000) * 10.0, (id / 1000) * 10.0, 0, 1] }
  GC.start
  GC.disable
  t0 = Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond)
  ids.each_with_index { |id, k| BenchFloor.empty6(id, 1, -1, transforms[k], nil, false) }
  t1 = Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond)
  before = resident_kb
  # `perf record -D -1 --control fifo:CTL,ACK` profiles the adds alone.
  control = ENV['VORLUX_PERF_CONTROL'] && File.open(ENV['VORLUX_PERF_CONTROL'], 'w')
  control && control.syswrite("enable\n")
  ids.each_with_index { |id, k| ExtInstance.add(id, 1, -1, transforms[k], nil, false) }
  control && control.syswrite("disable\n")
  t2 = Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond)
  after = resident_kb
  puts [(t2 - t1).fdiv(adds), (t1 - t0).fdiv(adds), (after - before) * 1024.0 / adds].join(' ')
  exit
end

args = ARGV.dup
rounds = 3
if (i = args.index('--rounds'))
  rounds = Integer(args[i + 1])
  args.slice!(i, 2)
end
COUNTS = args.empty? ? [30_000, 100_000, 300_000, 1_000_000] : args.map { |a| Integer(a) }
ORDERS = %w(order shuffled).freeze

results = Hash.new { |h, k| h[k] = [] }
rounds.times do
  COUNTS.each do |count|
    ORDERS.each do |order|
      out = IO.popen({ 'VORLUX_ADD_BENCH_CHILD' => '1' },
                     [RbConfig.ruby, *$LOAD_PATH.grep(/bundle/).flat_map { |p| ['-I', p] }, __FILE__,
                      count.to_s, order], &:read)
      results[[count, order]] << out.split.map(&:to_f)
    end
  end
end

def range(values, fmt)
  lo, hi = values.minmax
  lo == hi || format(fmt, lo) == format(fmt, hi) ? format(fmt, lo) : "#{format(fmt, lo)}-#{format(fmt, hi)}"
end

puts format('%10s %9s %14s %10s %12s %14s', 'instances', 'ids', 'add ns', 'floor ns', 'growth', 'bytes/inst')
ORDERS.each do |order|
  base = results[[COUNTS.first, order]].map(&:first)
  COUNTS.each do |count|
    runs = results[[count, order]]
    adds = runs.map(&:first)
    growth = adds.each_with_index.map { |a, r| a / base[r] }
    puts format('%10d %9s %14s %10s %12s %14s', count, order, range(adds, '%.0f'),
                range(runs.map { |r| r[1] }, '%.0f'), range(growth, '%.2f'), range(runs.map { |r| r[2] }, '%.0f'))
  end
end
