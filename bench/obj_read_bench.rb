# Reading OBJ files: the main job's reader (examples/model/obj_reader.rb)
# against tinyobjloader (bench/obj_read_tinyobj.cpp) on the same generated
# files of millions of triangles, each reader in a process of its own so
# that its peak memory is its own.
#
# Usage (see bench/README.md):
#   ruby bench/obj_read_bench.rb [--tinyobj PATH] [--keep DIR] [triangles ...]
#
# Without sizes it reads 1M and 4M triangles. Each size is written in three
# forms: positions only ("f 1 2 3"), with normals ("f 1//1 2//2 3//3") and
# with texture coordinates and normals ("f 1/1/1 ..."), as a grid of quads
# split into triangles, several groups. Prints one line per file.
require 'rbconfig'
require 'json'
require 'tmpdir'
require 'fileutils'

ROOT = File.expand_path('..', __dir__)

# Writes a grid of about `triangles` triangles in `form` to `path`.
def write_grid(path, triangles, form)
  n = Math.sqrt(triangles / 2.0).ceil
  w = n + 1
  File.open(path, 'w') do |f|
    f.puts "# #{2 * n * n} triangles, #{form}"
    (0..n).each do |j|
      buf = String.new
      (0..n).each { |i| buf << format("v %.6f %.6f %.6f\n", i * 0.01, Math.sin(i * 0.05 + j * 0.03) * 0.1, j * 0.01) }
      f.write buf
    end
    if form == 'vtn'
      (0..n).each do |j|
        buf = String.new
        (0..n).each { |i| buf << format("vt %.6f %.6f\n", i.to_f / n, j.to_f / n) }
        f.write buf
      end
    end
    if form != 'v'
      (0..n).each do |j|
        buf = String.new
        (0..n).each { |i| buf << format("vn %.4f %.4f %.4f\n", -0.05 * Math.cos(i * 0.05), 1.0, 0.0) }
        f.write buf
      end
    end
    corner = case form
             when 'v' then ->(a) { a.to_s }
             when 'vn' then ->(a) { "#{a}//#{a}" }
             else ->(a) { "#{a}/#{a}/#{a}" }
             end
    (0...n).each do |j|
      f.puts "g strip#{j / 100}" if (j % 100).zero?
      buf = String.new
      (0...n).each do |i|
        a = j * w + i + 1
        b = a + 1
        c = a + w + 1
        d = a + w
        buf << "f #{corner.(a)} #{corner.(b)} #{corner.(c)}\nf #{corner.(a)} #{corner.(c)} #{corner.(d)}\n"
      end
      f.write buf
    end
  end
end

# The example's reader in a child process: seconds and peak memory (of
# the reading process; its workers come and go); `workers` 1 reads in that
# process only.
def ruby_reader(path, workers)
  script = <<-RUBY
    require #{File.join(ROOT, 'examples/model/obj_reader').inspect}
    t = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    r = VorluxExample::ObjReader.read(ARGV[0])
    seconds = Process.clock_gettime(Process::CLOCK_MONOTONIC) - t
    peak = File.read('/proc/self/status')[/VmHWM:\\s+(\\d+)/, 1].to_i / 1024.0
    puts JSON.generate('seconds' => seconds, 'triangles' => r.triangle_count, 'vertices' => r.positions.size / 3,
                       'peak_mb' => peak)
  RUBY
  out = IO.popen({ 'VORLUX_OBJ_WORKERS' => workers.to_s }, [RbConfig.ruby, '-rjson', '-e', script, path], &:read)
  JSON.parse(out)
end

def tinyobj(exe, path)
  JSON.parse(IO.popen([exe, path], &:read))
end

args = ARGV.dup
exe = File.join(ROOT, 'build-bench', 'bench', 'obj_read_tinyobj')
keep = nil
sizes = []
until args.empty?
  a = args.shift
  case a
  when '--tinyobj' then exe = args.shift
  when '--keep' then keep = args.shift
  else sizes << Integer(a.delete('_'))
  end
end
sizes = [1_000_000, 4_000_000] if sizes.empty?
require_relative '../examples/model/obj_workers'
workers = [VorluxExample::ObjWorkers.count, 2].max
abort "no #{exe}: build with -DVORLUX_BENCH=ON (see bench/README.md) or give --tinyobj PATH" unless File.executable?(exe)

dir = keep || Dir.mktmpdir('vorlux-obj-bench')
FileUtils.mkdir_p(dir)
begin
  puts format('%-22s %7s %10s | %9s %7s | %9s %7s %6s | %9s %7s %6s', 'file', 'MB', 'triangles', 'tinyobj s',
              'peak MB', '1 process', 'peak MB', 'ratio', "#{workers} workers", 'peak MB', 'ratio')
  sizes.each do |size|
    %w[v vn vtn].each do |form|
      path = File.join(dir, "grid-#{size}-#{form}.obj")
      write_grid(path, size, form) unless File.exist?(path)
      ref = tinyobj(exe, path)
      one = ruby_reader(path, 1)
      ours = ruby_reader(path, workers)
      [one, ours].each do |r|
        next if r['triangles'] == ref['triangles'] && r['vertices'] == ref['vertices']
        abort "#{path}: the readers disagree: #{r.inspect} against #{ref.inspect}"
      end
      puts format('%-22s %7.1f %10d | %9.2f %7.0f | %9.2f %7.0f %5.2fx | %9.2f %7.0f %5.2fx', File.basename(path),
                  File.size(path) / 1e6, ours['triangles'], ref['seconds'], ref['peak_mb'], one['seconds'],
                  one['peak_mb'], one['seconds'] / ref['seconds'], ours['seconds'], ours['peak_mb'],
                  ours['seconds'] / ref['seconds'])
    end
  end
ensure
  FileUtils.rm_rf(dir) unless keep
end
