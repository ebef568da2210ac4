# The incremental application's property (see incremental_apply_test.rb) on
# the shapes real models take beyond the default generator's: eight levels
# of nesting, one part placed through a rack far more often than there are
# instances, and no, some or every face painted. Every kind of edit is
# drawn (moves, hiding, re-materials, new definitions, deletes, instances
# added at the top and nested, children unlisted and reordered, restreamed
# meshes, materials, edit sessions, proxies). After every application the
# engine holds what a fresh process holds after building the edited model
# and applying it once. Its own process: a first application's render calls
# depend on the render state its process starts with.
#
# VORLUX_SHAPED_SEEDS (a comma-separated list, or "first-last") and
# VORLUX_SHAPED_STEPS run more of them by hand.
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

class ShapedModelApplyTest < Minitest::Test
  include FreshApplication

  # A shape with 'edits' draws only those, 'per_step' of them before each
  # application: many small definitions re-materialled and redefined make
  # a (definition, material) record at every few edits, its group input
  # somewhere in the middle of the others. There, every other step also
  # checks that a full walk of the same mirror changes nothing in the
  # engine (node ids included: the empty records' inputs, which the
  # comparison with a fresh process leaves out, must be in order too).
  SHAPES = [
    { 'levels' => [3, 1, 1, 1, 1, 1, 1, 2], 'painted' => 0.15 },
    { 'levels' => [3, 2], 'rack' => true, 'painted' => 0.0 },
    { 'levels' => [2, 1, 1, 1, 1, 1, 1, 1], 'rack' => true, 'painted' => 1.0 },
    { 'levels' => [30, 6], 'painted' => 0.15, 'edits' => %w[rematerial rematerial rematerial redefine move hide],
      'per_step' => 8 }
  ].freeze

  SEEDS = FreshApplication.seeds(ENV['VORLUX_SHAPED_SEEDS'], [7, 19]).freeze
  STEPS = Integer(ENV['VORLUX_SHAPED_STEPS'] || 10)

  def edit(gen, shape)
    if shape['edits']
      shape['per_step'].times { gen.random_edit(edits: shape['edits']) }
    else
      instances_only = gen.rng.rand(2).zero?
      (1 + gen.rng.rand(4)).times { gen.random_edit(instances_only: instances_only) }
    end
  end

  # The same mirror walked as a whole: listing the top level again forces it.
  def apply_full(model)
    VorluxExt.flush_model_entities
    model['top'].each { |id| VorluxExt.define_model_entity(id) }
    assert_equal true, VorluxExt.apply_geometry
  end

  def test_shaped_models_applied_incrementally_equal_a_fresh_application
    SHAPES.each do |shape|
      SEEDS.each do |seed|
        VorluxExt.reset_scene
        gen = ModelGenerator.new(seed, shape)
        ModelGenerator.replay(gen.model)
        assert_equal true, VorluxExt.apply_geometry
        gen.collect_garbage!
        STEPS.times do |step|
          edit(gen, shape)
          assert_equal true, VorluxExt.apply_geometry
          gen.collect_garbage!
          where = "shape #{shape}, seed #{seed}, step #{step}, edits #{gen.log.last(6)}"
          theirs = fresh(gen.model)
          assert_equal theirs['scene'], json(SceneCanon.canonical_scene), "scene differs from a fresh process: #{where}"
          assert_equal theirs['present'], SceneCanon.present(gen.model['ids'] + [-2]),
                       "registered entities differ: #{where}"
          next unless shape['edits'] && step.odd?
          exact = VorluxProbe.scene
          apply_full(gen.model)
          assert_equal exact, VorluxProbe.scene, "a full walk changed the scene: #{where}"
        end
      end
    end
  end
end
