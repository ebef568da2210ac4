# The main job's OBJ reader reads plain runs of lines a chunk at a time
# (and, for a large file, in worker processes): whatever it reads that way
# must be exactly what reading every line on its own gives, on the test
# models and on files that mix every form a chunk may hold.
require 'test_helper'
require 'fileutils'
require_relative '../../examples/model/obj_reader'

class ObjReaderTest < Minitest::Test
  OBJ_FOLDER = '/usr/share/assimp/models/OBJ'.freeze

  def read(path, line_by_line)
    reader = VorluxExample::ObjReader.new(path)
    reader.line_by_line = line_by_line
    reader.parse(File.binread(path))
  end

  def contents(r)
    parts = r.parts.map { |p| [p.name, p.v, p.t, p.n, p.sizes, p.spans] }
    [r.positions.map(&:to_f), r.uvs.map(&:to_f), r.normals.map(&:to_f), parts, r.skipped, r.used_materials,
     r.libraries, r.lines]
  end

  def assert_same_reading(path)
    assert_equal contents(read(path, true)), contents(read(path, false)), path
  end

  # Every kind of line a plain chunk takes, and each thing that sends a
  # chunk the slow way: relative numbers, a face naming a vertex not yet
  # read, a fourth position value, tabs, CR line ends, numbers JSON does
  # not read ("2.", ".5", "+1"), mixed corner forms, a comment in a run.
  MIXED = [
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 0 -1\n",
    "g a\ns 1\nusemtl red\nf 1 2 3\nf 1 3 4\n# each form in a run of its own\nf 1/1 2/2 3/3\nf 2/2 3/3 4/1\n",
    "s 2\nf 1//1 2//2 3//1\nf 2//2 3//2 4//1\ns 3\nf 1/1/1 2/2/2 3/3/1 4/1/2\n",
    "# and mixed in one run\nf 1/1 2/2 3/3\nf 1//1 2//2 3//1\nf 1/1/1 2/2/2 3/3/1 4/1/2\nf 1 2 3\n",
    "f -1 -2 -3\nf 1 2 9\nf 1 2\nv 2 2 2 1\nv\t3 3 3\nv 2. .5 +1\nf 5 6 7\n",
    "g b\nusemtl blue\nf 1/1 2/2 3//1\n# note\nf 4 3 2\r\nvt 0.5 0.5 0\nvt 0.25 0.75 1\nf 1/4 2/5 3/4\n",
    "s off\nf 1//2 2//2 3//2\nf 1 2 3 4 5 6 7\n"
  ].join

  def test_plain_chunks_read_what_single_lines_read
    dir = File.join(VorluxTest.home, 'obj')
    FileUtils.mkdir_p(dir)
    path = File.join(dir, 'mixed.obj')
    File.binwrite(path, MIXED)
    assert_same_reading(path)
    r = read(path, false)
    assert_equal %w[a b], r.parts.map(&:name)
    assert_equal [[29, 'corner 9 names a vertex the file does not have (4 positions, 3 texture coordinates, ' \
                      '2 normals so far)'], [30, 'a face needs three corners, this one has 2']], r.skipped
    return unless File.directory?(OBJ_FOLDER)
    Dir.glob(File.join(OBJ_FOLDER, '*.obj')).sort.each { |p| assert_same_reading(p) }
  end

  # Chunks computed in worker processes come back in file order, the
  # same numbers; a chunk whose worker is gone is computed here.
  def test_workers_give_the_chunks_back_in_order
    lines = (1..3000).map { |i| "v #{i} #{i * 0.5} -#{i}.25" }
    faces = (1..2998).map { |i| "f #{i} #{i + 1} #{i + 2}" }
    text = (lines + faces).join("\n") + "\n"
    pieces = []
    at = 0
    text.split(/(?<=\n)/).each_slice(500) do |slice|
      chunk = slice.join
      kind = chunk.start_with?('v') ? :v : :f
      pieces << [kind, at, at + chunk.bytesize, 0]
      at += chunk.bytesize
    end
    here = pieces.map { |kind, s, e, _| VorluxExample::ObjRuns.compute(kind, text.byteslice(s, e - s)) }
    apart = []
    VorluxExample::ObjWorkers.side_by_side(text, pieces, 3) { |r| apart << r }
    assert_equal here.size, apart.size
    here.zip(apart).each_with_index do |(a, b), i|
      assert_equal a.map { |x| x.is_a?(Array) ? x.map { |y| y.is_a?(Numeric) ? y.to_f : y } : x },
                   b.map { |x| x.is_a?(Array) ? x.map { |y| y.is_a?(Numeric) ? y.to_f : y } : x }, "piece #{i}"
    end
  end
end
