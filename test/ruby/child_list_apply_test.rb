# A definition's child list rewritten with the same instances (reordered,
# one listed twice) between moves and re-materials: no instance is added or
# dropped, so the list's own change is all the application can go by. After
# every application the engine holds what a fresh process holds after
# building the edited model and applying it once (see
# incremental_apply_test.rb; its own process, since a first application's
# render calls depend on the render state a process starts with).
require 'json'
require 'open3'
require 'rbconfig'
require 'tmpdir'
require 'test_helper'
require 'model_generator'
require 'scene_canon'

VorluxTest.load_plugin
VorluxTest.load_probe

class ChildListApplyTest < Minitest::Test
  SEEDS = [5, 17, 29].freeze
  STEPS = 12

  def fresh(model)
    home = Dir.mktmpdir('vorlux-fresh', VorluxTest.home)
    support = File.join(__dir__, 'support')
    out, err, status = Open3.capture3({ 'HOME' => home }, RbConfig.ruby, '-I', ENV.fetch('VORLUX_BUNDLE_DIR'),
                                      '-I', support, File.join(support, 'fresh_apply.rb'),
                                      stdin_data: JSON.generate(model))
    assert status.success?, "fresh process failed: #{err}"
    JSON.parse(out)
  end

  def json(value)
    JSON.parse(JSON.generate(value))
  end

  def test_child_lists_rewritten_in_place_equal_a_fresh_application
    SEEDS.each do |seed|
      VorluxExt.reset_scene
      gen = ModelGenerator.new(seed)
      ModelGenerator.replay(gen.model)
      assert_equal true, VorluxExt.apply_geometry
      gen.collect_garbage!
      STEPS.times do |step|
        (1 + gen.rng.rand(3)).times { gen.random_edit(edits: ModelGenerator::CHILD_LIST_EDITS) }
        assert_equal true, VorluxExt.apply_geometry
        gen.collect_garbage!
        where = "seed #{seed}, step #{step}, edits #{gen.log.last(6)}"
        theirs = fresh(gen.model)
        assert_equal theirs['scene'], json(SceneCanon.canonical_scene), "scene differs from a fresh process: #{where}"
        assert_equal theirs['present'], SceneCanon.present(gen.model['ids'] + [-2]), "registered entities differ: #{where}"
      end
    end
  end
end
