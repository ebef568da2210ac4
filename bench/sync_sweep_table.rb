# Runs bench/sync_sweep_bench.rb over a list of model shapes, each in a
# process of its own, and prints one Markdown table row per shape: the
# full walk, then each kind of edit's median time, its median ratio to its
# floor and the plug-in's own share (the table bench/HISTORY.md records).
#
# Usage:
#   ruby bench/sync_sweep_table.rb BUNDLE_DIR [1m|4m|SHAPE ...]
# where SHAPE is "TRIANGLES few|many DEPTH light|heavy PAINTED random|component|assembly";
# 1m and 4m stand for the recorded sweeps at 1M and 4M triangles.
require 'open3'
require 'rbconfig'

bundle = ARGV.shift or abort('usage: ruby bench/sync_sweep_table.rb BUNDLE_DIR [1m|4m|SHAPE ...]')
SWEEP = File.expand_path('sync_sweep_bench.rb', __dir__)

def shapes_1m
  list = []
  %w[few many].each do |definitions|
    [1, 8].each do |depth|
      %w[light heavy].each do |instancing|
        %w[0 0.15 1.0].each { |painted| list << "1000000 #{definitions} #{depth} #{instancing} #{painted} random" }
      end
    end
  end
  %w[few many].each do |definitions|
    [1, 8].each do |depth|
      %w[component assembly].each { |locality| list << "1000000 #{definitions} #{depth} heavy 0.15 #{locality}" }
    end
  end
  list
end

def shapes_4m
  list = []
  %w[few many].each do |definitions|
    [1, 8].each do |depth|
      %w[light heavy].each { |instancing| list << "4000000 #{definitions} #{depth} #{instancing} 0.15 random" }
    end
  end
  list + ['4000000 many 8 heavy 1.0 assembly', '4000000 many 8 heavy 0 component']
end

shapes = ARGV.flat_map do |arg|
  case arg
  when '1m' then shapes_1m
  when '4m' then shapes_4m
  else [arg]
  end
end
shapes = shapes_1m if shapes.empty?

EDITS = %w[move hide re-material children delete].freeze
puts '| shape | placements / records | full walk ms | ' + EDITS.map { |e| "#{e}: ms, × floor (own ms)" }.join(' | ') + ' |'
puts '|---|---:|---:|' + EDITS.map { '---:' }.join('|') + '|'
shapes.each do |shape|
  out, err, status = Open3.capture3(RbConfig.ruby, '-I', bundle, SWEEP, *shape.split)
  unless status.success?
    warn "#{shape}: #{err.lines.last(3).join}"
    next
  end
  model = out[/^model: .*$/]
  placements = model[/(\d+) placements/, 1]
  records = model[/(\d+) records/, 1]
  definitions = model[/\((\d+)\)/, 1]
  rows = {}
  out.each_line do |line|
    fields = line.split
    next if fields.size < 8
    name = fields[0] == 'full' ? 'full walk' : fields[0]
    values = fields[0] == 'full' ? fields[2..-1] : fields[1..-1]
    rows[name] = values.map(&:to_f)
  end
  _triangles, kind, depth, instancing, painted, locality = shape.split
  label = format('%s (%s), %s, %s, %d %%, %s', kind, definitions, depth == '1' ? 'flat' : "depth #{depth}", instancing,
                 (painted.to_f * 100).round, locality)
  cells = EDITS.map do |edit|
    r = rows[edit]
    r ? format('%.2f, %.1f× (%.2f)', r[0], r[2], r[4]) : '–'
  end
  full = rows['full walk']
  puts "| #{label} | #{placements} / #{records} | #{full ? format('%.1f', full[0]) : '–'} | #{cells.join(' | ')} |"
  $stdout.flush
end
