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
require 'fresh_application'

VorluxTest.load_plugin
VorluxTest.load_probe

class ChildListApplyTest < Minitest::Test
  include FreshApplication

  SEEDS = [5, 17, 29].freeze
  STEPS = 12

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
