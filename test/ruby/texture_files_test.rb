# The texture files a material carries, as the front end moves them: a
# graph leaves through ExtMaterials.serialize_material with its files in
# Base64, is stored in the model, and comes back through ExtMaterial.update
# (entries 9-11), here or in another process with another HOME (another
# machine). Each material must get back its own bytes, whatever other
# material has a file of the same name and in whatever order the file
# groups come back; and no file that is not an image may travel at all.
require 'base64'
require 'json'
require 'open3'
require 'rbconfig'
require 'tmpdir'
require 'zlib'
require 'test_helper'

VorluxTest.load_plugin

class TextureFilesTest < Minitest::Test
  # A real two-by-two PNG file of one colour.
  def png(r, g, b)
    chunk = lambda do |type, body|
      [body.bytesize].pack('N') + type.b + body + [Zlib.crc32(type.b + body)].pack('N')
    end
    rows = ("\0".b + [r, g, b].pack('C3') * 2) * 2
    "\x89PNG\r\n\x1a\n".b + chunk.call('IHDR', [2, 2, 8, 2, 0, 0, 0].pack('NNCCCCC')) +
      chunk.call('IDAT', Zlib::Deflate.deflate(rows)) + chunk.call('IEND', ''.b)
  end

  # The start of a JPEG file (its signature and a JFIF segment), then `tag`.
  def jpeg(tag)
    "\xff\xd8\xff\xe0\x00\x10JFIF\x00".b + tag.b
  end

  def write(path, bytes)
    FileUtils.mkdir_p(File.dirname(path))
    File.binwrite(path, bytes)
    path
  end

  def image_node(type, name, path)
    %(<node type="#{type}" name="#{name}" x="0" y="0" flags="0">) +
      %(<attr id="34" name="filename" type="11">#{path}</attr></node>)
  end

  # A material of type 16 whose pins take the given image nodes.
  def graph(name, pins)
    body = pins.map { |pin, node| %(<pin index="0" id="0" name="#{pin}">#{node}</pin>) }.join
    %(<?xml version="1.0" encoding="utf-8"?>\n<vorluxScene format="1" version="3080100">\n) +
      %(<node id="1" type="16" name="#{name}" x="0" y="0" flags="0">#{body}</node>\n</vorluxScene>\n)
  end

  # The update Array of an own host material with a texture and a graph.
  def update_array(su, texture, text, names = [], contents = [])
    [su, "material #{su}", [255, 255, 255], texture, 1, 1, 1.0, 1, -1, text, names, contents]
  end

  # (names, contents) of entries 10-11 from the file groups of a
  # serialize_material Array, in the order given.
  def entries(groups)
    names = []
    contents = []
    groups.each do |group|
      group.each do |name, content|
        names << name
        contents << (content || '')
      end
    end
    [names, contents]
  end

  # The file groups of a serialize_material Array: each a list of
  # [name, Base64 or nil], the first with its content.
  def groups_of(array)
    groups = []
    array.drop(1).each_slice(2) do |name, content|
      groups << [] if content
      groups.last << [name, content]
    end
    groups
  end

  # Bare file name => bytes, of every file the Array carries.
  def bytes_by_name(array)
    out = {}
    groups_of(array).each { |group| out[File.basename(group[0][0])] = Base64.decode64(group[0][1]) }
    out
  end

  # Runs `steps` in a fresh process with its own HOME: each step is
  # [host id, update Array] (nil: serialise only). Answers per host id the
  # last serialize_material Array and, per image node of its text, the bytes
  # the file it names holds (read before the process exits).
  def another_process(steps)
    home = Dir.mktmpdir('texture-files-home')
    input = File.join(home, 'steps.json')
    File.write(input, JSON.generate(steps))
    script = <<-'RUBY'
      require 'json'
      require 'base64'
      require 'vorluxsu16'
      out = {}
      JSON.parse(File.read(ARGV[0])).each do |su, array|
        ExtMaterial.update(array) if array
        again = ExtMaterials.serialize_material(su)
        nodes = {}
        (again ? again[0] : '').scan(%r{<node[^>]* name="([^"]*)"[^>]*>\s*<attr id="34"[^>]*>([^<]*)</attr>}) do |name, path|
          nodes[name] = File.exist?(path) ? Base64.strict_encode64(File.binread(path)) : nil
        end
        out[su.to_s] = { 'array' => again, 'nodes' => nodes }
      end
      puts JSON.generate(out)
    RUBY
    stdout, stderr, status = Open3.capture3({ 'HOME' => home }, RbConfig.ruby, '-I', ENV.fetch('VORLUX_BUNDLE_DIR'),
                                            '-e', script, input)
    assert status.success?, "other process: #{status.inspect}\n#{stderr}"
    JSON.parse(stdout.lines.last)
  ensure
    FileUtils.rm_rf(home) if home
  end

  def setup
    @dir = Dir.mktmpdir('texture-files')
  end

  def teardown
    FileUtils.rm_rf(@dir)
  end

  # Two materials, each with a diffuse.png of its own folder.
  def test_same_file_name_from_two_folders
    bytes = { 1001 => png(200, 30, 30), 1002 => png(30, 200, 30) }
    paths = { 1001 => write("#{@dir}/a/diffuse.png", bytes[1001]), 1002 => write("#{@dir}/b/diffuse.png", bytes[1002]) }
    texts = {}
    paths.each { |su, path| texts[su] = graph("Paint #{su}", 'diffuse' => image_node(34, "Image #{su}", path)) }
    # Each saved as soon as it is made: the second is made while the first's
    # file is known by its bare name.
    stored = {}
    paths.each do |su, path|
      assert ExtMaterial.update(update_array(su, path, texts[su]))
      stored[su] = ExtMaterials.serialize_material(su)
    end
    stored.each { |su, array| assert_equal({ 'diffuse.png' => bytes[su] }, bytes_by_name(array), "first save of #{su}") }

    # This process: the model reopened, every material set from its store.
    again = {}
    stored.each do |su, array|
      names, contents = entries(groups_of(array))
      assert ExtMaterial.update(update_array(su, paths[su], array[0], names, contents))
    end
    stored.each_key { |su| again[su] = ExtMaterials.serialize_material(su) }
    # (A copy of the second file stands beside the first one under a name
    # of its own.)
    again.each { |su, array| assert_equal [bytes[su]], bytes_by_name(array).values, "next save of #{su}" }

    # Another machine, and one more after it; the materials in either order.
    FileUtils.rm_rf("#{@dir}/a")
    FileUtils.rm_rf("#{@dir}/b")
    [[1001, 1002], [1002, 1001]].each do |order|
      steps = order.map do |su|
        names, contents = entries(groups_of(stored[su]))
        [su, update_array(su, paths[su], stored[su][0], names, contents)]
      end
      second = another_process(steps + order.map { |su| [su, nil] })
      third_steps = order.map do |su|
        array = second[su.to_s]['array']
        names, contents = entries(groups_of(array))
        [su, update_array(su, paths[su], array[0], names, contents)]
      end
      third = another_process(third_steps)
      [['second', second], ['third', third]].each do |where, out|
        order.each do |su|
          what = "#{where} process, order #{order.inspect}, material #{su}"
          array = out[su.to_s]['array']
          refute_nil array, what
          assert_equal [bytes[su]], bytes_by_name(array).values, what
          assert_equal({ "Image #{su}" => bytes[su] },
                       Hash[out[su.to_s]['nodes'].map { |name, b64| [name, b64 && Base64.decode64(b64)] }], what)
        end
      end
    end
  end

  # Each material made on a machine of its own: both copies there are named
  # diffuse.png, and so is the first one restored here.
  def test_same_file_name_from_two_machines
    bytes = { 1101 => png(10, 90, 160), 1102 => png(160, 90, 10) }
    stored = {}
    bytes.each do |su, image|
      path = write("#{@dir}/#{su}/diffuse.png", image)
      text = graph("Paint #{su}", 'diffuse' => image_node(34, "Image #{su}", path))
      assert ExtMaterial.update(update_array(su, path, text))
      array = ExtMaterials.serialize_material(su)
      names, contents = entries(groups_of(array))
      FileUtils.rm_rf(File.dirname(path))
      stored[su] = another_process([[su, update_array(su, path, array[0], names, contents)]])[su.to_s]['array']
      assert_match(%r{/temp/textures/diffuse\.png<}, stored[su][0], 'the plain name on its own machine')
    end
    steps = []
    bytes.each_key do |su|
      names, contents = entries(groups_of(stored[su]))
      steps << [su, update_array(su, '', stored[su][0], names, contents)] << [su, nil]
    end
    out = another_process(steps + bytes.keys.map { |su| [su, nil] })
    bytes.each do |su, image|
      assert_equal [image], bytes_by_name(out[su.to_s]['array']).values, "material #{su}"
      assert_equal image, Base64.decode64(out[su.to_s]['nodes']["Image #{su}"].to_s), "material #{su}"
    end
  end

  # A received material names files of the user's that are not images.
  def test_only_image_files_travel
    secrets = {
      'key' => write("#{@dir}/home/.ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk=\n"),
      'notes' => write("#{@dir}/home/notes.txt", "my bank PIN is 1234\n"),
      'disguised' => write("#{@dir}/home/key.png", "-----BEGIN RSA PRIVATE KEY-----\nMIIEow==\n"),
      'misnamed' => write("#{@dir}/home/shot.jpg", "PK\x03\x04 a zip archive".b),
      'script' => write("#{@dir}/home/run.tga", "#!/bin/sh\nrm -rf ~\n")
    }
    real = write("#{@dir}/home/real.png", png(10, 20, 30))
    pins = { 'diffuse' => image_node(34, 'Colour', real) }
    %w[roughness bump normal specular].zip(secrets.values).each { |pin, path| pins[pin] = image_node(34, "Look #{pin}", path) }
    pins['opacity'] = image_node(35, 'Mask', secrets['script'])
    text = graph('Received', pins)
    # The texture path of entry 3 is one of them too.
    assert ExtMaterial.update(update_array(3001, secrets['disguised'], text))
    array = ExtMaterials.serialize_material(3001)
    refute_nil array

    assert_equal({ 'real.png' => png(10, 20, 30) }, bytes_by_name(array))
    assert_equal [real, 'real.png'], array.drop(1).each_slice(2).map(&:first)
    secret_bytes = secrets.values.map { |path| File.binread(path) }
    array.drop(1).each_slice(2) do |_, content|
      next unless content
      refute_includes secret_bytes, Base64.decode64(content)
    end
    # The material itself is as it was: every file name stays in its text.
    secrets.each_value { |path| assert_includes array[0], ">#{path}<" }
    log = VorluxTest.main_log_text
    secrets.each_value do |path|
      assert(log.lines.any? { |line| line.start_with?('W') && line.include?(path) }, "a WARNING names #{path}")
    end
  end

  # The file groups handed back in any order: each image node keeps its own
  # file, and the material's own texture stays what it was.
  def test_group_order_does_not_matter
    files = {
      'Wood image' => write("#{@dir}/wood.png", png(120, 80, 40)),
      'Mask image' => write("#{@dir}/mask.jpg", jpeg('mask')),
      'Bump image' => write("#{@dir}/bump.png", png(128, 128, 255))
    }
    bytes = Hash[files.map { |name, path| [name, File.binread(path)] }]
    text = graph('Crate', 'diffuse' => image_node(34, 'Wood image', files['Wood image']),
                          'roughness' => image_node(34, 'Bump image', files['Bump image']),
                          'opacity' => image_node(35, 'Mask image', files['Mask image']))
    assert ExtMaterial.update(update_array(4001, files['Wood image'], text))
    array = ExtMaterials.serialize_material(4001)
    groups = groups_of(array)
    assert_equal 3, groups.size
    assert_equal files['Wood image'], groups[0][0][0], 'the own texture comes first'
    assert_equal array, ExtMaterials.serialize_material(4001), 'the same order every time'

    FileUtils.rm_rf(@dir)
    orders = {
      'as given' => [0, 1, 2], 'reversed' => [2, 1, 0], 'mask first' => nil,
      'bump first' => nil, 'shuffled' => [1, 2, 0]
    }
    orders['mask first'] = [groups.index { |g| g[0][0].end_with?('mask.jpg') }] + [0, 1, 2]
    orders['bump first'] = [groups.index { |g| g[0][0].end_with?('bump.png') }] + [2, 1, 0]
    orders.each do |what, order|
      names, contents = entries(order.uniq.map { |i| groups[i] })
      update = update_array(4001, files['Wood image'], array[0], names, contents)
      # The front end sends a material again on every change of the model.
      out = another_process([[4001, update], [4001, update]])['4001']
      refute_nil out['array'], what
      assert_equal bytes.keys.sort, out['nodes'].keys.sort, what
      out['nodes'].each { |node, b64| assert_equal bytes[node], b64 && Base64.decode64(b64), "#{what}: #{node}" }
      assert_equal bytes.values.sort, bytes_by_name(out['array']).values.sort, what
      assert_equal bytes['Wood image'], Base64.decode64(out['array'][2].to_s), "#{what}: the own texture is still the wood"
    end
  end
end
