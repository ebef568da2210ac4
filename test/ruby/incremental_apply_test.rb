# The application is incremental: after an edit it re-walks only the
# top-level slots that reach changed instances and tells the engine only
# what changed. Property: after every application of a random edit sequence
# on a generated model, the engine holds exactly what a fresh process (its
# own HOME) holds after building the edited model and applying it once
# (group inputs, scatter contents and order, material maps and everything
# they link, which entities are still registered), and that process's one
# application makes the render calls of this process's first; within this
# process, every other step, a full walk of the same mirror changes nothing
# in the engine's scene (nodes and ids included) and makes the same render
# calls. What may legitimately differ between the two processes, and why, is
# listed in support/scene_canon.rb.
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

class IncrementalApplyTest < Minitest::Test
  include FreshApplication

  # 131 and 3000 found faults that only later steps reach (a nested change
  # sent before one nested under it; a material mirrored after its record
  # was refilled).
  # VORLUX_APPLY_SEEDS (a comma-separated list, or "first-last") and
  # VORLUX_APPLY_STEPS run more of them by hand.
  DEFAULT_SEEDS = [11, 23, 37, 41, 53, 67, 131, 3000].freeze
  SEEDS = FreshApplication.seeds(ENV['VORLUX_APPLY_SEEDS'], DEFAULT_SEEDS).freeze
  STEPS = Integer(ENV['VORLUX_APPLY_STEPS'] || 25) # applications per seed, each after one to four edits

  def apply
    VorluxProbe.clear_render_calls
    assert_equal true, VorluxExt.apply_geometry
    VorluxProbe.render_calls
  end

  # The same mirror walked as a whole: listing the top level again forces it.
  def apply_full(model)
    VorluxExt.flush_model_entities
    model['top'].each { |id| VorluxExt.define_model_entity(id) }
    apply
  end

  def test_incremental_application_equals_a_fresh_one
    process_first_calls = nil
    SEEDS.each do |seed|
      # Every seed starts from an empty mirror and engine scene.
      VorluxExt.reset_scene
      gen = ModelGenerator.new(seed)
      ModelGenerator.replay(gen.model)
      calls = apply
      process_first_calls ||= calls
      gen.collect_garbage!
      STEPS.times do |step|
        # Half the steps change instances only, the application's own case.
        instances_only = gen.rng.rand(2).zero?
        (1 + gen.rng.rand(4)).times { gen.random_edit(instances_only: instances_only) }
        calls = apply
        gen.collect_garbage!
        where = "seed #{seed}, step #{step}, edits #{gen.log.last(6)}"
        scene = SceneCanon.canonical_scene
        present = SceneCanon.present(gen.model['ids'] + [-2])

        theirs = fresh(gen.model)
        assert_equal theirs['scene'], json(scene), "scene differs from a fresh process: #{where}"
        assert_equal theirs['present'], present, "registered entities differ: #{where}"
        assert_equal process_first_calls, theirs['render_calls'], 'a first application restarts the same way'

        # Within this process, now and then: a full walk changes nothing in
        # the engine, nodes and their ids included.
        next unless step.odd?
        exact = VorluxProbe.scene
        assert_equal calls, apply_full(gen.model), "render calls differ from a full walk: #{where}"
        assert_equal exact, VorluxProbe.scene, "a full walk changed the scene: #{where}"
      end
    end
  end
end
